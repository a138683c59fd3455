/*
 * Drives the open editor with simulated presses, drags and releases, then checks what reaches the
 * parameters and the host. A pointer position goes through the mouse helper to the editor; the
 * normalised value is read back from the parameter, while the host recorder counts gesture begins
 * and ends. Two clicks with no pause between them act as a double-click, so a press that must
 * stand alone follows a pause. The slider numbers rest on a travel of 114 units that starts 8
 * units in.
 */
#include "EditorTestSupport.h"

#include "parameters/Constants.h"

using namespace editortest;
using namespace quillwort;

namespace
{
constexpr float sliderY = 315.0f; // inside the Threshold row, below its caption's strip
constexpr float thresholdX = 40.0f;

// Members are built in this order and destroyed in reverse, so f must stay ahead of the recorder
// and the mouse, which are constructed from its processor and editor.
struct EditorMouse : testing::Test
{
    TemporaryHome home;
    EditorFixture f;
    HostRecorder host { f.processor };
    Mouse mouse { *f.editor };

    float value (const juce::String& id) { return f.parameter (id).getValue(); }
    int begins (const juce::String& id) { return host.begins[f.parameter (id).getParameterIndex()]; }
    int ends (const juce::String& id) { return host.ends[f.parameter (id).getParameterIndex()]; }
    // x counts from the slider's left edge: 8 is the low end, 65 the middle, 122 the high end.
    juce::Point<float> threshold (float x) const { return { thresholdX + x, sliderY }; }
};
} // namespace

TEST_F (EditorMouse, PressJumpsToThePointerAndClampsAtEveryScale)
{
    // The value is (x - 8) / 114, clamped: 36.5 gives 28.5 / 114 = 0.25, while 1 and 129 lie
    // outside the travel and stop at 0 and 1.
    const std::pair<float, float> presses[] = { { 8.0f, 0.0f },  { 65.0f, 0.5f }, { 122.0f, 1.0f },
                                                { 1.0f, 0.0f },  { 129.0f, 1.0f }, { 36.5f, 0.25f } };

    // The press positions are the same at the three scales, so a pointer that was not converted by
    // the scale would give wrong values.
    for (const float scale : { 1.0f, 2.0f, 0.8f })
    {
        auto& info = f.editor->getEditorInfo();
        info.scale = scale;
        info.applyScaleToParent();

        for (const auto& [x, expected] : presses)
        {
            SCOPED_TRACE (juce::String (scale) + " at " + juce::String (x));
            // 0.6 is none of the expected values, so a press that did nothing fails the check.
            f.setNormalised (kParameter_Threshold, 0.6f);
            mouse.pause();
            mouse.click (threshold (x));
            EXPECT_NEAR (value (kParameter_Threshold), expected, 1.0e-3f);
        }
    }
}

TEST_F (EditorMouse, CaptionOverTheSlidersTopStripTakesThePress)
{
    const auto before = value (kParameter_Threshold);
    mouse.click ({ 50.0f, 307.0f });
    EXPECT_EQ (value (kParameter_Threshold), before);
    // An unchanged value is not enough: the host must not see an empty gesture either.
    EXPECT_EQ (begins (kParameter_Threshold), 0);

    mouse.pause();
    // Same x, 8 units lower, and now on the slider: the press gives (10 - 8) / 114, about 0.018.
    mouse.click ({ 50.0f, 315.0f });
    EXPECT_NE (value (kParameter_Threshold), before);
    EXPECT_EQ (begins (kParameter_Threshold), 1);
}

TEST_F (EditorMouse, DragFollowsThePointerInOneGesture)
{
    mouse.down (threshold (8.0f));
    EXPECT_NEAR (value (kParameter_Threshold), 0.0f, 1.0e-3f);
    mouse.drag (threshold (65.0f));
    EXPECT_NEAR (value (kParameter_Threshold), 0.5f, 1.0e-3f);
    // Far past the end the value clamps to 1, but the gesture stays open.
    mouse.drag (threshold (300.0f));
    EXPECT_NEAR (value (kParameter_Threshold), 1.0f, 1.0e-3f);
    // The release position counts as well: (93.5 - 8) / 114 = 0.75.
    mouse.up (threshold (93.5f));
    EXPECT_NEAR (value (kParameter_Threshold), 0.75f, 1.0e-3f);
    EXPECT_EQ (begins (kParameter_Threshold), 1);
    EXPECT_EQ (ends (kParameter_Threshold), 1);
}

TEST_F (EditorMouse, ShiftDragMovesFinelyFromTheParametersValue)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    f.setNormalised (kParameter_Threshold, 0.5f);

    // A Shift press alone changes nothing.
    mouse.click (threshold (20.0f), shift);
    EXPECT_NEAR (value (kParameter_Threshold), 0.5f, 1.0e-6f);

    mouse.pause();
    mouse.down (threshold (20.0f), shift);
    // Fine movement is relative: 100 units to the right add 0.03, wherever the press was.
    mouse.drag (threshold (120.0f), shift);
    EXPECT_NEAR (value (kParameter_Threshold), 0.53f, 1.0e-4f);

    // Automation in the middle of the drag: the next step starts from the new value.
    f.setNormalised (kParameter_Threshold, 0.2f);
    // 100 units back from the automated 0.2 gives 0.17; a value remembered from the press would
    // give 0.5.
    mouse.drag (threshold (20.0f), shift);
    EXPECT_NEAR (value (kParameter_Threshold), 0.17f, 1.0e-4f);
    mouse.up (threshold (20.0f), shift);
    EXPECT_NEAR (value (kParameter_Threshold), 0.17f, 1.0e-4f);

    // Stops at the top and turns back from there.
    f.setNormalised (kParameter_Threshold, 0.99f);
    mouse.pause();
    mouse.down (threshold (0.0f), shift);
    mouse.drag (threshold (100.0f), shift);
    EXPECT_NEAR (value (kParameter_Threshold), 1.0f, 1.0e-6f);
    // The 0.02 of overshoot is dropped at the top, so 50 units back give 1 - 0.015 = 0.985. Had it
    // been kept, the value would still be at 1.
    mouse.drag (threshold (50.0f), shift);
    EXPECT_NEAR (value (kParameter_Threshold), 0.985f, 1.0e-4f);

    // Releasing Shift mid-drag jumps under the pointer.
    mouse.drag (threshold (65.0f));
    EXPECT_NEAR (value (kParameter_Threshold), 0.5f, 1.0e-3f);
    mouse.up (threshold (65.0f));
    // Three presses, three gestures: the Shift click that changed nothing counts as one too.
    EXPECT_EQ (begins (kParameter_Threshold), 3);
    EXPECT_EQ (ends (kParameter_Threshold), 3);
}

TEST_F (EditorMouse, DoubleClickAndAltPressResetToTheDefault)
{
    auto& gain = f.parameter (kParameter_Gain);
    const juce::Point<float> at { 200.0f + 30.0f, sliderY };

    // Double-click: the first press jumps, the second resets; two gestures.
    mouse.down (at);
    mouse.up (at);
    EXPECT_NEAR (gain.getValue(), (30.0f - 8.0f) / 114.0f, 1.0e-3f);
    mouse.down (at);
    EXPECT_NEAR (gain.getValue(), gain.getDefaultValue(), 1.0e-6f);
    mouse.up (at);
    EXPECT_NEAR (gain.getValue(), gain.getDefaultValue(), 1.0e-6f);
    EXPECT_EQ (begins (kParameter_Gain), 2);
    EXPECT_EQ (ends (kParameter_Gain), 2);

    // Alt: reset, then the drag and the release leave it there; one gesture.
    f.setNormalised (kParameter_Gain, 0.9f);
    mouse.pause();
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    mouse.down ({ 210.0f, sliderY }, alt);
    EXPECT_NEAR (gain.getValue(), gain.getDefaultValue(), 1.0e-6f);
    // This move carries no Alt and would mean (100 - 8) / 114 = 0.81 on a normal drag, so the
    // press alone decides that the gesture is a reset.
    mouse.drag ({ 300.0f, sliderY });
    mouse.up ({ 300.0f, sliderY });
    EXPECT_NEAR (gain.getValue(), gain.getDefaultValue(), 1.0e-6f);
    EXPECT_EQ (begins (kParameter_Gain), 3);
    EXPECT_EQ (ends (kParameter_Gain), 3);

    // The next plain press moves it again.
    mouse.pause();
    mouse.click ({ 200.0f + 122.0f, sliderY });
    EXPECT_NEAR (gain.getValue(), 1.0f, 1.0e-6f);
}

TEST_F (EditorMouse, TypeSelectorPicksThePillUnderThePointer)
{
    auto& type = f.parameter (kParameter_Type);
    // The 15 pills share the span from x = 80 to 450, about 24.7 units each; pill 0 is centred
    // near 92.3.
    const float spacing = 370.0f / 15.0f;

    for (int k = 0; k < 15; ++k)
    {
        for (const float offset : { -3.5f, 0.0f, 3.5f })
        {
            const auto x = 80.0f + (static_cast<float> (k) + 0.5f) * spacing + offset;
            mouse.pause();
            mouse.click ({ x, 235.0f });
            // The index comes back from a normalised float, so it is rounded before comparing.
            EXPECT_EQ (juce::roundToInt (type.convertFrom0to1 (type.getValue())), k) << "x " << x;
        }
    }

    // One unit inside either end of the row still picks the outermost pill.
    const std::pair<float, int> edges[] = { { 81.0f, 0 }, { 449.0f, 14 } };

    for (const auto& [x, index] : edges)
    {
        mouse.pause();
        mouse.click ({ x, 235.0f });
        EXPECT_EQ (juce::roundToInt (type.convertFrom0to1 (type.getValue())), index);
    }

    // Alt resets the type to its default too.
    mouse.pause();
    mouse.click ({ 300.0f, 235.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (type.getValue(), type.getDefaultValue());
    // 45 presses on pills, 2 at the edges and 1 with Alt. A press on the type already selected
    // also counts as a gesture.
    EXPECT_EQ (begins (kParameter_Type), 15 * 3 + 2 + 1);
    EXPECT_EQ (ends (kParameter_Type), 15 * 3 + 2 + 1);
}

TEST_F (EditorMouse, DoubleClickOnAValueLabelOpensNoEditor)
{
    auto* label = dynamic_cast<Quillwort_Label*> (f.componentAt ({ 150, 295 }));
    ASSERT_NE (label, nullptr);
    const auto before = value (kParameter_Threshold);

    mouse.click ({ 150.0f, 295.0f });
    // No pause before this click, so the pair is a double-click.
    mouse.click ({ 150.0f, 295.0f });
    EXPECT_FALSE (label->isBeingEdited());
    EXPECT_EQ (label->getText(), "- 60.0 dB");
    EXPECT_EQ (value (kParameter_Threshold), before);
}
