/*
 * Checks how a Quillwort_ParameterAttachment carries values between a processor parameter and a
 * listener. Positions go in normalised and reach the listener as real values, which a Recorder
 * stores while noting the thread they came on. A change made on the message thread arrives inside
 * the call; one from another thread waits until pumpMessages runs the queue. The tests themselves
 * run on the message thread, so such an update stays pending until they pump.
 */
#include "EditorTestSupport.h"

#include "editor/ParameterAttachment.h"
#include "parameters/Constants.h"

#include <thread>

using namespace editortest;
using namespace quillwort;

namespace
{
struct Recorder : Quillwort_ParameterListener
{
    void parameterChanged (juce::RangedAudioParameter*, float value) override
    {
        values.push_back (value);
        // The flag latches: one call on a wrong thread leaves it false, whatever thread later
        // calls come on.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    std::vector<float> values;
    bool onMessageThread = true;
};

struct Attachments : testing::Test
{
    // Declared first so that it exists before the processor is built and outlives it. The host
    // recorder comes after the processor because it has to unregister before the processor is
    // destroyed.
    TemporaryHome home;
    QuillwortTemplateAudioProcessor processor;
    HostRecorder host { processor };
    Recorder recorder;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }

    static void setFromAnotherThread (juce::RangedAudioParameter& p, std::initializer_list<float> normalised)
    {
        // Joining here means all values are set when the caller goes on, with no message
        // dispatched in between. It also keeps p and the list's array alive, as the thread only
        // refers to them.
        std::thread ([&p, normalised] {
            for (auto v : normalised)
                p.setValueNotifyingHost (v);
        }).join();
    }
};
} // namespace

TEST_F (Attachments, PositionsAreClampedMappedAndSnapped)
{
    Quillwort_ParameterAttachment gain (processor.parameters, kParameter_Gain);
    Quillwort_ParameterAttachment type (processor.parameters, kParameter_Type);

    // Gain spans 0 to 24, so 1.7 is clamped to 1 and gives 24, and 0.25 gives 6. Type has whole
    // steps: 0.5 / 14 + 0.01 maps to about 0.64 and snaps to 1, while 6.4 goes down to 6 and 6.6
    // up to 7.
    const struct
    {
        Quillwort_ParameterAttachment& attachment;
        const juce::String id;
        float position, real;
    } cases[] = { { gain, kParameter_Gain, 1.7f, 24.0f },   { gain, kParameter_Gain, -3.0f, 0.0f },
                  { gain, kParameter_Gain, 0.25f, 6.0f },   { type, kParameter_Type, 0.5f / 14.0f + 0.01f, 1.0f },
                  { type, kParameter_Type, 6.4f / 14.0f, 6.0f }, { type, kParameter_Type, 6.6f / 14.0f, 7.0f } };

    for (const auto& c : cases)
    {
        c.attachment.setNormalisedValue (c.position);
        auto& p = parameter (c.id);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), c.real) << c.id << " at " << c.position;
    }
}

TEST_F (Attachments, ListenerGetsTheCurrentValueAtOnceAndNothingForAnUnchangedValue)
{
    parameter (kParameter_Gain).setValueNotifyingHost (0.5f);
    Quillwort_ParameterAttachment gain (processor.parameters, kParameter_Gain);
    gain.setListener (&recorder);
    ASSERT_EQ (recorder.values, std::vector<float> { 12.0f });

    const auto hostChanges = host.changes[parameter (kParameter_Gain).getParameterIndex()];
    gain.setNormalisedValue (0.5f);
    EXPECT_EQ (recorder.values.size(), 1u);
    EXPECT_EQ (host.changes[parameter (kParameter_Gain).getParameterIndex()], hostChanges);

    // A change from the message thread arrives before the call returns.
    gain.setNormalisedValue (0.75f);
    EXPECT_EQ (recorder.values.back(), 18.0f);
    gain.setListener (nullptr);
}

TEST_F (Attachments, UnboundIdDoesNothing)
{
    Quillwort_ParameterAttachment nothing (processor.parameters, "NoSuchParameter");
    // Without a parameter there is no current value, so even the call that normally comes at once
    // is absent.
    nothing.setListener (&recorder);
    nothing.beginGesture();
    nothing.setNormalisedValue (0.3f);
    nothing.endGesture();
    EXPECT_EQ (nothing.getParameter(), nullptr);
    EXPECT_TRUE (recorder.values.empty());
    EXPECT_TRUE (host.begins.empty());
    EXPECT_TRUE (host.changes.empty());
}

TEST_F (Attachments, ChangesFromAnotherThreadArriveLaterWithTheLatestValueOnly)
{
    Quillwort_ParameterAttachment gain (processor.parameters, kParameter_Gain);
    gain.setListener (&recorder);
    // Drops the value that setListener delivered at once, so that what follows can only come from
    // the other thread.
    recorder.values.clear();

    setFromAnotherThread (parameter (kParameter_Gain), { 0.25f, 0.5f, 1.0f });
    EXPECT_TRUE (recorder.values.empty());

    pumpMessages();
    // Three changes collapse into one call with the last value, 1.0 * 24 = 24; 6 and 12 are never
    // seen.
    EXPECT_EQ (recorder.values, std::vector<float> { 24.0f });
    EXPECT_TRUE (recorder.onMessageThread);
    gain.setListener (nullptr);
}

TEST_F (Attachments, DestroyingWithAnUpdatePendingDeliversNothing)
{
    {
        Quillwort_ParameterAttachment gain (processor.parameters, kParameter_Gain);
        gain.setListener (&recorder);
        recorder.values.clear();
        setFromAnotherThread (parameter (kParameter_Gain), { 0.75f });
        // The change is still queued at this point, so the later pump finds neither a listener nor
        // an attachment.
        gain.setListener (nullptr);
    }

    pumpMessages();
    EXPECT_TRUE (recorder.values.empty());
}

TEST_F (Attachments, EditorWidgetsFollowOtherThreadsAndCloseCleanlyWithUpdatesPending)
{
    // A survivor listening to Gain shows that the pending updates really were dispatched.
    Quillwort_ParameterAttachment survivor (processor.parameters, kParameter_Gain);
    survivor.setListener (&recorder);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& body = dynamic_cast<QuillwortTemplateAudioProcessorEditor&> (*editor).getEditorBody();
        // Both points are in body units and lie in the Gain row: its value box covers y 290 to 310
        // and its slider starts at y 305, so y 295 hits only the value.
        auto* label = dynamic_cast<Quillwort_Label*> (body.getComponentAt (300, 295));
        auto* slider = dynamic_cast<Quillwort_Slider*> (body.getComponentAt (260, 315));
        ASSERT_NE (label, nullptr);
        ASSERT_NE (slider, nullptr);

        setFromAnotherThread (parameter (kParameter_Gain), { 0.1f, 0.25f });
        EXPECT_EQ (label->getText(), "+ 9.0 dB");
        pumpMessages();
        EXPECT_EQ (label->getText(), "+ 6.0 dB");
        EXPECT_FLOAT_EQ (slider->getValue(), 0.25f);

        // Close the editor with every kind of widget holding a pending update.
        for (const auto& id : getParameterIds())
            setFromAnotherThread (parameter (id), { 0.6f });

        // The processor must be told before the editor goes. The unique_ptr then deletes it at the
        // end of the scope, with the updates still queued.
        processor.editorBeingDeleted (editor.get());
    }

    // The survivor also heard the earlier changes, so only what the next pump delivers may count.
    recorder.values.clear();
    pumpMessages();
    EXPECT_EQ (recorder.values, std::vector<float> { 0.6f * 24.0f });
    survivor.setListener (nullptr);
}
