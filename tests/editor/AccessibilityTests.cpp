/*
 * Drives the editor through JUCE's accessibility handlers, key presses and mouse clicks, and
 * checks the names, values, focus, host gestures and announcements that follow. The fixtures share
 * Accessible, which forces the screen-reader switch before it builds the editor and records dialog
 * requests and announcements, while a recorder counts what the host is told. A test finds an
 * element by its title or its place in the tree, acts on its handler or component, then reads the
 * parameter, the recorder or the rendered picture. Results that may arrive through the message
 * loop are awaited with pumpUntil().
 */
#include "EditorTestSupport.h"

#include "editor/Accessibility.h"
#include "parameters/Constants.h"

using namespace editortest;
using namespace quillwort;
using Role = juce::AccessibilityRole;

namespace
{
// The three escaped bytes are the UTF-8 form of the ellipsis. CharPointer_UTF8 makes juce::String
// decode them, where its plain const char* constructor expects ASCII.
const juce::String openPreset = juce::CharPointer_UTF8 ("Open preset\xe2\x80\xa6");
const juce::String savePreset = juce::CharPointer_UTF8 ("Save preset\xe2\x80\xa6");

/** The system's screen-reader switch, forced for one editor, and what it would have said. */
struct ScreenReader
{
    explicit ScreenReader (bool running)
    {
        accessibility::forceScreenReader (running);
        // The catcher captures this, so the object must stay at one address for as long as it is
        // installed. Accessible holds it as a direct member and never moves it.
        accessibility::setAnnouncementCatcher ([this] (const juce::String& text) { heard.push_back (text); });
    }

    ~ScreenReader()
    {
        // Both settings are made through free functions and outlive this object, so they are put
        // back here. Otherwise the next test would start with this one's switch, and an
        // announcement would write to a destroyed vector.
        accessibility::forceScreenReader ({});
        accessibility::setAnnouncementCatcher (nullptr);
    }

    std::vector<juce::String> heard;
};

/** An editor on the desktop (handlers exist only in a window), as a screen reader reaches it. */
struct Accessible
{
    explicit Accessible (bool screenReaderRunning) : reader (screenReaderRunning)
    {
        // Stands in for the file dialog: the request is kept and the callback that would receive
        // the chosen file is dropped, so no test gets a file by this way.
        f.body().getPresetController().dialogHook = [this] (const PresetController::DialogRequest& request,
                                                            std::function<void (const juce::File&)>) {
            requests.push_back (request);
        };
    }

    struct Element
    {
        // 0 for direct children of the editor's own handler, which is not listed itself.
        int depth;
        juce::AccessibilityHandler* handler;
        juce::AccessibilityHandler* parent; // whose children listed it
    };

    /** The tree as a screen reader walks it, each element before its children. */
    std::vector<Element> tree()
    {
        std::vector<Element> out;
        // A std::function, because a lambda held in an auto variable cannot name itself to
        // recurse.
        std::function<void (juce::AccessibilityHandler&, int)> walk = [&] (juce::AccessibilityHandler& parent, int depth) {
            for (auto* child : parent.getChildren())
            {
                out.push_back ({ depth, child, &parent });
                // Going down right after the push gives the reading order: Gate at depth 0 is
                // followed by Threshold, Attack and Release at depth 1, and only then by
                // Distortion.
                walk (*child, depth + 1);
            }
        };
        walk (*f.editor->getAccessibilityHandler(), 0);
        return out;
    }

    std::vector<juce::AccessibilityHandler*> elements()
    {
        std::vector<juce::AccessibilityHandler*> handlers;
        for (const auto& e : tree())
            handlers.push_back (e.handler);
        return handlers;
    }

    // Walks the tree afresh at each call and returns the first match, so a title shared by two
    // elements reaches only the earlier one. A reference cannot be null, so a missing title
    // records a failure and throws, which ends the test. The preset button is titled with the
    // current preset's name, so "Default" finds it only while that preset is loaded.
    juce::AccessibilityHandler& element (const juce::String& title)
    {
        for (auto* handler : elements())
            if (handler->getTitle() == title)
                return *handler;
        ADD_FAILURE() << "no element " << title;
        throw std::runtime_error ("missing element");
    }

    // For elements that have a value interface, such as the sliders; the pointer is used
    // unchecked.
    juce::String valueOf (const juce::String& title) { return element (title).getValueInterface()->getCurrentValueAsString(); }
    float normalised (const juce::String& id) { return f.parameter (id).getValue(); }
    int index (const juce::String& id) { return f.parameter (id).getParameterIndex(); }

    juce::ComponentPeer& peer() { return *f.editor->getPeer(); }

    // "(none)" stands both for no focus at all and for a focused component without a handler, so a
    // wrong step in a Tab walk shows up as readable text.
    juce::String focusedTitle()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* handler = focused != nullptr ? focused->getAccessibilityHandler() : nullptr;
        return handler != nullptr ? handler->getTitle() : juce::String ("(none)");
    }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. The switch is forced before the editor exists and released after it is gone, the
    // temporary home is in place before the fixture is built, and the recorder and the mouse need
    // the finished fixture.
    ScreenReader reader;
    TemporaryHome home;
    EditorFixture f;
    HostRecorder host { f.processor };
    Mouse mouse { *f.editor };
    std::vector<PresetController::DialogRequest> requests;
};

// The switch is a constructor argument because it has to be set before the editor is built, which
// would be too late in SetUp(). GoogleTest makes a new fixture object for each test, so presets,
// gestures and requests start afresh.
struct WithScreenReader : Accessible, testing::Test
{
    WithScreenReader() : Accessible (true) {}
};

struct WithoutScreenReader : Accessible, testing::Test
{
    WithoutScreenReader() : Accessible (false) {}
};

// Comparing names instead of enum values makes a failure readable. A role outside the table keeps
// its number in the text, so two different unlisted roles still compare unequal.
juce::String roleName (Role role)
{
    const std::pair<Role, const char*> names[] = { { Role::button, "button" }, { Role::slider, "slider" },
                                                   { Role::label, "label" },   { Role::image, "image" },
                                                   { Role::group, "group" } };
    for (const auto& [r, name] : names)
        if (r == role)
            return name;
    return "other " + juce::String (static_cast<int> (role));
}

juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
} // namespace

TEST_F (WithScreenReader, TreeNamesAndValuesEveryControlInTheLayoutsOrder)
{
    // Depth 1: inside the group listed last above it.
    const struct
    {
        int depth;
        Role role;
        // A row that leaves out the description gets an empty string, and that is compared too: an
        // unexpected description on a button or group fails the test.
        juce::String title, value, description;
    } expected[] = {
        { 0, Role::label, "Gallivant 2.0.4", "Gallivant 2.0.4" },
        { 0, Role::button, "Default", "", "Current preset. Press to open a preset file." },
        { 0, Role::button, "Previous preset", "" },
        { 0, Role::button, "Next preset", "" },
        { 0, Role::button, openPreset, "" },
        { 0, Role::button, savePreset, "" },
        { 0, Role::image, "Curve display", "", "Exponential curve at a Gain of + 9.0 dB" },
        { 0, Role::slider, "Type", "Exponential" },
        { 0, Role::group, "Gate", "" },
        { 1, Role::slider, "Threshold", "- 60.0 dB", "Gate section" },
        { 1, Role::slider, "Attack", "1.0 ms", "Gate section" },
        { 1, Role::slider, "Release", "50 ms", "Gate section" },
        { 0, Role::group, "Distortion", "" },
        { 1, Role::slider, "Gain", "+ 9.0 dB", "Distortion section" },
        { 1, Role::slider, "Spectrum", "20.00 kHz", "Distortion section" },
        { 1, Role::slider, "Stereo Tilt", "0.0 %", "Distortion section" },
        { 0, Role::group, "Mix", "" },
        { 1, Role::slider, "Distortion level", "50.0 %", "Mix section" },
        { 1, Role::slider, "High Pass", "0.0 %", "Mix section" },
        { 1, Role::slider, "Dry/Wet", "100.0 %", "Mix section" },
        { 0, Role::button, "Smaller editor", "" },
        { 0, Role::button, "Larger editor", "" },
    };

    EXPECT_EQ (f.editor->getAccessibilityHandler()->getTitle(), "Gallivant v2");

    const auto walked = tree();
    // Has to stop the test on a mismatch, because the loop below uses the index of a walked
    // element to read expected[].
    ASSERT_EQ (walked.size(), std::size (expected));

    for (size_t i = 0; i < walked.size(); ++i)
    {
        const auto& [depth, handler, parent] = walked[i];
        // Null for an element that has no value. It is compared as an empty string, which is why
        // buttons, groups and the image carry "" in the table.
        const auto* value = handler->getValueInterface();
        SCOPED_TRACE (i);
        EXPECT_EQ (depth, expected[i].depth);
        EXPECT_EQ (roleName (handler->getRole()), roleName (expected[i].role));
        EXPECT_EQ (handler->getTitle(), expected[i].title);
        EXPECT_EQ (value != nullptr ? value->getCurrentValueAsString() : juce::String(), expected[i].value);
        EXPECT_EQ (handler->getDescription(), expected[i].description);
        // A screen reader climbs back the way it came down.
        EXPECT_EQ (handler->getParent(), parent);

        const auto named = handler->getRole() == Role::button || handler->getRole() == Role::slider
                           || handler->getRole() == Role::group;
        EXPECT_TRUE (! named || handler->getTitle().isNotEmpty());
    }

    // The curve display's description follows what it draws.
    auto& type = f.parameter (kParameter_Type);
    // The index is looked up by name, so the test does not depend on the order of the curves.
    // indexOf() gives -1 for an unknown name, which must not reach convertTo0to1().
    const auto hardClip = type.getAllValueStrings().indexOf ("Hard Clip");
    ASSERT_GE (hardClip, 0);
    f.setNormalised (kParameter_Type, type.convertTo0to1 (static_cast<float> (hardClip)));
    f.setNormalised (kParameter_Gain, 0.0f);
    EXPECT_EQ (element ("Curve display").getDescription(), "Hard Clip curve at a Gain of 0.0 dB");
    EXPECT_EQ (valueOf ("Type"), "Hard Clip");
}

TEST_F (WithScreenReader, SlidersGiveTheParametersRangesAndTakeNumbersOrTextsInOneGestureEach)
{
    // A stepped parameter steps by one, a continuous one by a hundredth of its range.
    const struct
    {
        const char* title;
        // Worked from the ranges: Threshold spans 60 dB and steps by 0.6, Release spans 999 ms and
        // steps by 9.99, Spectrum spans 19980 Hz and steps by 199.8. Type has 15 choices, 0 to 14,
        // and steps by 1.
        double minimum, maximum, step;
    } ranges[] = {
        { "Type", 0.0, 14.0, 1.0 },           { "Threshold", -60.0, 0.0, 0.6 },   { "Attack", 1.0, 100.0, 0.99 },
        { "Release", 1.0, 1000.0, 9.99 },     { "Gain", 0.0, 24.0, 0.24 },        { "Spectrum", 20.0, 20000.0, 199.8 },
        { "Stereo Tilt", -20.0, 20.0, 0.4 },  { "Distortion level", 0.0, 100.0, 1.0 }, { "High Pass", 0.0, 200.0, 2.0 },
        { "Dry/Wet", 0.0, 100.0, 1.0 },
    };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.title);
        const auto range = element (r.title).getValueInterface()->getRange();
        ASSERT_TRUE (range.isValid());
        EXPECT_NEAR (range.getMinimumValue(), r.minimum, 1.0e-4);
        EXPECT_NEAR (range.getMaximumValue(), r.maximum, 1.0e-4);
        EXPECT_NEAR (range.getInterval(), r.step, 1.0e-4);
        EXPECT_FALSE (element (r.title).getValueInterface()->isReadOnly());
    }

    // A number is in the parameter's unit; a text is read as the parameter reads it.
    const struct
    {
        const char* title;
        const char* id;
        // Each row sets either number or text, and the loop takes the number when there is one. An
        // empty expectedReal skips the numeric check, as for "hard clip", where only the resulting
        // text matters. Gain at 99.0 expects 24.0, the top of its range.
        std::optional<double> number;
        const char* text;
        std::optional<double> expectedReal;
        const char* expectedText;
    } sets[] = {
        { "Threshold", "Threshold", -12.0, nullptr, -12.0, "- 12.0 dB" },
        { "Threshold", "Threshold", {}, "- 24.0 dB", -24.0, "- 24.0 dB" },
        { "Spectrum", "Spectrum", 500.0, nullptr, 500.0, "500.0 Hz" },
        { "Spectrum", "Spectrum", {}, "2.52 kHz", 2520.0, "2.52 kHz" },
        { "Release", "Release", 250.0, nullptr, 250.0, "250 ms" },
        { "Stereo Tilt", "StereoTilt", {}, "L 10.0 %", -10.0, "L 10.0 %" },
        { "Gain", "Gain", 99.0, nullptr, 24.0, "+ 24.0 dB" },
        { "Distortion level", "Distortion", 25.0, nullptr, 25.0, "25.0 %" },
        { "Type", "Type", 14.0, nullptr, 14.0, "Symmetric Warp" },
        { "Type", "Type", {}, "hard clip", {}, "Hard Clip" },
    };

    for (const auto& s : sets)
    {
        SCOPED_TRACE (juce::String (s.title) + " " + (s.text != nullptr ? s.text : juce::String (*s.number)));
        auto* value = element (s.title).getValueInterface();
        // Taken anew for each row because the counts add up over the test; Threshold, Spectrum and
        // Type each appear twice. One begin and one end more than this means the whole change was
        // a single closed gesture.
        const auto before = host.begins[index (s.id)];

        if (s.number.has_value())
            value->setValue (*s.number);
        else
            value->setValueAsString (s.text);

        EXPECT_EQ (value->getCurrentValueAsString(), juce::String (s.expectedText));
        // The tolerance is a thousandth of the value plus a fixed 0.001. At 2520 Hz that allows
        // about 2.52 Hz, which leaves room for the parameter's float storage, and the fixed part
        // keeps it above zero for small values.
        if (s.expectedReal.has_value())
            EXPECT_NEAR (value->getCurrentValue(), *s.expectedReal, 1.0e-3 * std::abs (*s.expectedReal) + 1.0e-3);
        EXPECT_EQ (host.begins[index (s.id)], before + 1);
        EXPECT_EQ (host.ends[index (s.id)], before + 1);
    }

    // What names no curve, or no number, leaves the value alone and tells the host nothing.
    const auto typeBefore = normalised (kParameter_Type);
    const auto gestures = host.begins[index (kParameter_Type)];
    element ("Type").getValueInterface()->setValueAsString ("Loudest");
    // Every ordered comparison with NaN is false, so a range check alone may not stop it.
    element ("Gain").getValueInterface()->setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (normalised (kParameter_Type), typeBefore);
    EXPECT_EQ (host.begins[index (kParameter_Type)], gestures);
    // Still the value that the 99.0 row left behind.
    EXPECT_EQ (valueOf ("Gain"), "+ 24.0 dB");
}

TEST_F (WithScreenReader, PressingButtonsDoesWhatAClickDoes)
{
    const auto presets = juce::File (kProductPresetPath);
    const auto current = juce::File (f.processor.presetManager.getCurrentPresetPath());

    const struct
    {
        juce::String title, dialog;
        juce::File initialFile;
    } dialogs[] = { { openPreset, "Load Preset", presets },
                    { savePreset, "Save Preset", presets.getChildFile ("User/Default.qw") },
                    { "Default", "Load Preset", current } };

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.title);
        const auto before = requests.size();
        ASSERT_TRUE (element (d.title).getActions().invoke (juce::AccessibilityActionType::press));
        // Waits because the request may come only after messages have run. The check has to stop
        // the test on failure, since back() on an empty vector is undefined.
        ASSERT_TRUE (pumpUntil ([&] { return requests.size() == before + 1; }));
        EXPECT_EQ (requests.back().title, d.dialog);
        EXPECT_EQ (requests.back().initialFile, d.initialFile);
    }

    // The order counts: each press starts from the width the one before it left, so the editor
    // grows to 636, then to 742, and returns to 636.
    const std::pair<const char*, int> sizes[] = { { "Larger editor", 636 }, { "Larger editor", 742 }, { "Smaller editor", 636 } };

    for (const auto& [title, width] : sizes)
    {
        element (title).getActions().invoke (juce::AccessibilityActionType::press);
        // The width gets a new name in the capture because a lambda cannot capture a structured
        // binding directly before C++20.
        EXPECT_TRUE (pumpUntil ([&, w = width] { return f.editor->getWidth() == w; })) << title << " " << width;
    }
}

TEST_F (WithScreenReader, PresetNameFollowsEveryLoadAndIsAnnounced)
{
    const auto folder = juce::File (kProductPresetPath).getChildFile ("User");
    folder.createDirectory();
    for (const auto* name : { "A", "B", "C" })
        f.processor.presetManager.savePreset (folder.getChildFile (juce::String (name) + ".qw"));
    pumpMessages();
    // Found by position, since its title is what changes: element 0 is the version label and
    // element 1 the preset button. It reads "C" because saving a preset makes it the current one,
    // and C was saved last.
    ASSERT_EQ (elements()[1]->getTitle(), "C");

    // The walk starts at C, so the first step expects Next to go round from the last preset to A.
    // The last step goes back from B to A.
    const std::pair<const char*, const char*> steps[] = { { "Next preset", "A" }, { "Next preset", "B" }, { "Previous preset", "A" } };

    for (const auto& [button, name] : steps)
    {
        // Emptied before each step so that the comparison with a one-entry list also catches a
        // second announcement of the same load.
        reader.heard.clear();
        element (button).getActions().invoke (juce::AccessibilityActionType::press);
        EXPECT_TRUE (pumpUntil ([&, n = name] { return elements()[1]->getTitle() == n; })) << button << " to " << name;
        EXPECT_EQ (reader.heard, std::vector<juce::String> { "Preset " + juce::String (name) });
    }

    // Loaded from a file the user chose.
    reader.heard.clear();
    f.processor.presetManager.loadPreset (folder.getChildFile ("C.qw"));
    EXPECT_TRUE (pumpUntil ([&] { return elements()[1]->getTitle() == "C"; }));
    EXPECT_EQ (reader.heard, std::vector<juce::String> { "Preset C" });
}

TEST_F (WithScreenReader, KeysMoveTheFocusedControlOneGestureEach)
{
    // All positions are normalised. An arrow key moves a continuous control by 0.01, with Shift by
    // 0.001, and a page key by 0.1, stopping at the ends: 0.995 goes to 1.0, and 0.05 less a page
    // goes to 0.0. Type moves by one whole curve, 1/14, whether or not Shift or a page key is
    // used. Right at the last curve is still taken and still makes a gesture, though the value
    // stays at 1.0.
    const struct
    {
        const char* title;
        const char* id;
        // Delete returns to the default wherever the control starts: Gain goes from 0.9 to 0.375,
        // which is 9 dB of its 24 dB range, and Type goes to its first curve.
        float start;
        juce::KeyPress key;
        float expected; // negative: the key is not taken and nothing changes
    } cases[] = {
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::rightKey), 0.51f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::upKey), 0.51f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::leftKey), 0.49f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::downKey), 0.49f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::rightKey, shift), 0.501f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::downKey, shift), 0.499f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::pageUpKey), 0.6f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::pageDownKey), 0.4f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::homeKey), 0.0f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::endKey), 1.0f },
        { "Gain", "Gain", 0.995f, key (juce::KeyPress::rightKey), 1.0f },
        { "Gain", "Gain", 0.05f, key (juce::KeyPress::pageDownKey), 0.0f },
        { "Gain", "Gain", 0.9f, key (juce::KeyPress::deleteKey), 0.375f },
        { "Distortion level", "Distortion", 0.5f, key (juce::KeyPress::rightKey), 0.51f },
        { "Type", "Type", 3.0f / 14.0f, key (juce::KeyPress::rightKey), 4.0f / 14.0f },
        { "Type", "Type", 3.0f / 14.0f, key (juce::KeyPress::leftKey, shift), 2.0f / 14.0f },
        { "Type", "Type", 3.0f / 14.0f, key (juce::KeyPress::pageUpKey), 4.0f / 14.0f },
        { "Type", "Type", 3.0f / 14.0f, key (juce::KeyPress::endKey), 1.0f },
        { "Type", "Type", 1.0f, key (juce::KeyPress::rightKey), 1.0f },
        { "Type", "Type", 5.0f / 14.0f, key (juce::KeyPress::deleteKey), 0.0f },
        // Keys with Ctrl or Alt, and keys the controls do not use, go on to the host.
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::rightKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)), -1.0f },
        { "Threshold", "Threshold", 0.5f, key (juce::KeyPress::leftKey, juce::ModifierKeys (juce::ModifierKeys::altModifier)), -1.0f },
        { "Threshold", "Threshold", 0.5f, key ('a'), -1.0f },
        { "Type", "Type", 0.5f, key (juce::KeyPress::spaceKey), -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " " + c.key.getTextDescription() + " from " + juce::String (c.start));
        f.setNormalised (c.id, c.start);
        auto& control = element (c.title).getComponent();
        control.grabKeyboardFocus();
        ASSERT_TRUE (control.hasKeyboardFocus (false));

        // Read after the start value and the focus are set, so that only what the key does is
        // counted.
        const auto before = host.begins[index (c.id)];
        // Called on the component itself and not through the window, because the return value
        // tells whether the key was taken or is left for the host.
        const auto taken = control.keyPressed (c.key);

        EXPECT_EQ (taken, c.expected >= 0.0f);
        EXPECT_NEAR (normalised (c.id), c.expected >= 0.0f ? c.expected : c.start, 1.0e-5f);
        EXPECT_EQ (host.begins[index (c.id)], before + (taken ? 1 : 0));
        EXPECT_EQ (host.ends[index (c.id)], before + (taken ? 1 : 0));
    }

    // The value a screen reader reads after a key is the parameter's text.
    element ("Type").getComponent().keyPressed (key (juce::KeyPress::endKey));
    // The last Type row left the control at 0.5, so End really moves it, to index 14.
    EXPECT_EQ (valueOf ("Type"), "Symmetric Warp");
}

TEST_F (WithScreenReader, TabWalksTheControlsInTheLayoutsOrderThroughTheWindow)
{
    // Focus starts on the preset name, so the first Tab should land on the button after it.
    element ("Default").getComponent().grabKeyboardFocus();

    // The two empty entries are filled in below with the titles that hold an ellipsis. The list
    // has 17 stops: the tree's 22 elements without the label, the image and the three groups.
    // Ending on "Default" shows that Tab goes round to the start.
    const char* order[] = { "Previous preset", "Next preset", "", "", "Type", "Threshold", "Attack", "Release",
                            "Gain", "Spectrum", "Stereo Tilt", "Distortion level", "High Pass", "Dry/Wet",
                            "Smaller editor", "Larger editor", "Default" };
    std::vector<juce::String> expected (std::begin (order), std::end (order));
    expected[2] = openPreset;
    expected[3] = savePreset;

    std::vector<juce::String> walked;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peer().handleKeyPress (key (juce::KeyPress::tabKey));
        walked.push_back (focusedTitle());
    }
    EXPECT_EQ (walked, expected);

    // Keys reach the focused slider through the window, as the system sends them.
    f.setNormalised (kParameter_Gain, 0.5f);
    element ("Gain").getComponent().grabKeyboardFocus();
    peer().handleKeyPress (key (juce::KeyPress::pageUpKey));
    EXPECT_NEAR (normalised (kParameter_Gain), 0.6f, 1.0e-5f);
}

TEST_F (WithScreenReader, FocusShowsOnlyWhenItCameFromTheKeyboard)
{
    // One edge of each control's ring, where nothing else draws, and a point to click.
    const juce::Colour white { 0xffdcdcdc }, orange { 0xfff4824b }, blue { 0xff52b4eb };
    const struct
    {
        juce::String title;
        juce::Rectangle<int> edge;
        juce::Colour colour;
        // The count must exceed this number, which is set a little below the edge's length: more
        // than 100 of 130 pixels for Threshold, more than 12 of 14 for a button. A few blended
        // pixels therefore do not fail the test.
        int pixels;
        juce::Point<float> click;
    } controls[] = {
        { "Threshold", { 40, 324, 130, 1 }, orange, 100, { 105.0f, 315.0f } },
        { "Type", { 80, 244, 370, 1 }, blue, 300, { 265.0f, 235.0f } },
        { "Default", { 150, 18, 1, 14 }, white, 12, { 265.0f, 25.0f } },
        { openPreset, { 469, 19, 1, 14 }, white, 12, { 479.0f, 26.0f } },
    };

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.title);
        // Renders the editor anew at each call, so every count shows the focus state of that
        // moment.
        auto ringPixels = [&] { return countNear (f.render(), c.edge, c.colour, 60); };
        auto& control = element (c.title).getComponent();
        EXPECT_EQ (ringPixels(), 0);

        control.grabKeyboardFocus(); // as a screen reader moves its focus
        EXPECT_GT (ringPixels(), c.pixels);

        mouse.pause();
        mouse.click (c.click); // a click keeps the focus but hides the ring
        EXPECT_TRUE (control.hasKeyboardFocus (false));
        EXPECT_EQ (ringPixels(), 0);

        // Tab takes the focus to the next control and Shift+Tab brings it back. The ring that the
        // click hid must then show again, because this time the focus came by a key.
        peer().handleKeyPress (key (juce::KeyPress::tabKey));
        EXPECT_EQ (ringPixels(), 0);
        peer().handleKeyPress (key (juce::KeyPress::tabKey, shift));
        EXPECT_TRUE (control.hasKeyboardFocus (false));
        EXPECT_GT (ringPixels(), c.pixels);

        // Moves on so that no listed control stays focused. After the last round the focus is on
        // the save button, which lets the check below click a Threshold that has no focus.
        peer().handleKeyPress (key (juce::KeyPress::tabKey));
    }

    // Clicking a slider that had no focus gives it focus without a ring.
    auto& threshold = element ("Threshold").getComponent();
    mouse.pause();
    mouse.click ({ 105.0f, 315.0f });
    EXPECT_TRUE (threshold.hasKeyboardFocus (false));
    EXPECT_EQ (countNear (f.render(), { 40, 324, 130, 1 }, orange, 60), 0);
}

TEST_F (WithoutScreenReader, ControlsTakeNoFocusAndNoKeysAndTheEditorLooksTheSame)
{
    // Taken before anything is focused or pressed, as the reference for the pixel comparison
    // further down.
    const auto before = f.render();
    const juce::KeyPress keys[] = { key (juce::KeyPress::rightKey),  key (juce::KeyPress::rightKey, shift),
                                    key (juce::KeyPress::pageUpKey), key (juce::KeyPress::homeKey),
                                    key (juce::KeyPress::endKey),    key (juce::KeyPress::deleteKey),
                                    key (juce::KeyPress::tabKey) };

    for (const auto* title : { "Type", "Threshold", "Gain", "Distortion level", "Dry/Wet" })
    {
        SCOPED_TRACE (title);
        auto& control = element (title).getComponent();
        EXPECT_FALSE (control.getWantsKeyboardFocus());
        control.grabKeyboardFocus();
        EXPECT_FALSE (control.hasKeyboardFocus (false));

        for (const auto& k : keys)
        {
            EXPECT_FALSE (control.keyPressed (k));
            // The same key again by way of the window, where it goes to whatever has the focus.
            // Tab is among the keys, so this also shows that moving the focus about never lands on
            // the control.
            peer().handleKeyPress (k);
            EXPECT_FALSE (control.hasKeyboardFocus (false));
        }
    }

    // The preset name takes Return as any button does, which does nothing without a listener.
    element ("Default").getComponent().grabKeyboardFocus();
    peer().handleKeyPress (key (juce::KeyPress::returnKey));
    pumpMessages();
    // The counterpart is the last test, where the same key with a screen reader running opens the
    // load dialog.
    EXPECT_TRUE (requests.empty());

    // Buttons take focus from Tab as they always have, and show none (the picture below is taken with it focused).
    element (openPreset).getComponent().grabKeyboardFocus();
    peer().handleKeyPress (key (juce::KeyPress::tabKey));
    EXPECT_TRUE (element (savePreset).getComponent().hasKeyboardFocus (false));

    for (const auto& [parameter, count] : host.begins)
        EXPECT_EQ (count, 0) << "parameter " << parameter;
    for (const auto& [parameter, count] : host.changes)
        EXPECT_EQ (count, 0) << "parameter " << parameter;

    const auto after = f.render();
    // Both pictures are read with one pair of coordinates below, so their sizes must agree first.
    // The match is exact, with no tolerance for a single differing pixel.
    ASSERT_EQ (after.getBounds(), before.getBounds());
    int differing = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            differing += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // A preset loads without a word.
    const auto folder = juce::File (kProductPresetPath).getChildFile ("User");
    folder.createDirectory();
    f.processor.presetManager.savePreset (folder.getChildFile ("Quiet.qw"));
    f.processor.presetManager.loadPreset (folder.getChildFile ("Quiet.qw"));
    EXPECT_TRUE (pumpUntil ([&] { return elements()[1]->getTitle() == "Quiet"; }));
    // The catcher is installed in this fixture too, so an empty list means that nothing was
    // announced, not that nobody listened.
    EXPECT_TRUE (reader.heard.empty());

    // The tree is there all the same, for screen readers the switch does not know.
    EXPECT_EQ (elements().size(), 22u);
    EXPECT_EQ (valueOf ("Threshold"), "- 60.0 dB");
}

TEST_F (WithScreenReader, ReturnOnThePresetNameOpensTheLoadDialog)
{
    element ("Default").getComponent().grabKeyboardFocus();
    peer().handleKeyPress (key (juce::KeyPress::returnKey));
    // Checked without pumping messages, unlike the press action in the earlier test: the request
    // must be there when handleKeyPress() returns. The check guards the indexing below it.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Load Preset");
    EXPECT_EQ (requests[0].initialFile, juce::File (f.processor.presetManager.getCurrentPresetPath()));
}
