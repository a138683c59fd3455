/*
 * Pins down the editor's geometry: which widget sits where, in what stacking order, and how the
 * window follows the scale. Widget boxes are compared in body units, which stay 530 by 440 at any
 * tested scale, while the window size is that area times the scale, cut to whole pixels. The scale
 * tests go through both the settings file and real clicks on the two corner buttons. Each test
 * creates its temporary home before the editor, because the stored scale is read from there when
 * the editor opens.
 */
#include "EditorTestSupport.h"

#include "editor/Palette.h"

#include <optional>

using namespace editortest;

namespace
{
// One expected component. The text is filled in only for groups and plain labels; the other kinds
// leave it empty to match textOf.
struct Box
{
    const char* kind;
    const char* text;
    juce::Rectangle<int> bounds;
};

// The order of the casts matters: juce::Label comes last, so that a Quillwort_Label is reported as
// "value" before the more general type can claim it.
juce::String kindOf (juce::Component& c)
{
    if (dynamic_cast<Quillwort_Editor::Section*> (&c) != nullptr) return "group";
    if (dynamic_cast<Quillwort_Slider*> (&c) != nullptr) return "slider";
    if (dynamic_cast<Quillwort_DottedSlider*> (&c) != nullptr) return "dots";
    if (dynamic_cast<Quillwort_Label*> (&c) != nullptr) return "value";
    if (dynamic_cast<Quillwort_Canvas*> (&c) != nullptr) return "canvas";
    if (dynamic_cast<Quillwort_TextButton*> (&c) != nullptr) return "name";
    if (auto* shape = dynamic_cast<Quillwort_ShapeButton*> (&c)) return "shape" + juce::String (shape->getShape());
    if (dynamic_cast<juce::Label*> (&c) != nullptr) return "label";
    return "other";
}

juce::String textOf (juce::Component& c)
{
    if (dynamic_cast<Quillwort_Editor::Section*> (&c) != nullptr)
        return c.getTitle();
    // A value's text depends on its parameter, so it is left out and only fixed captions are
    // compared.
    if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && dynamic_cast<Quillwort_Label*> (&c) == nullptr)
        return label->getText();
    return {};
}

// Builds the eleven boxes of one column in paint order: the group, its caption, then slider, row
// caption and value for each row. For x = 40 the sliders start at y 305, 345 and 385, and the last
// one ends at 405, which is also the group's lower edge (263 + 142). The values end at 40 + 53 +
// 80 = 173, the group's right edge.
std::vector<Box> sectionBoxes (const char* caption, int x, const char* (&rows)[3])
{
    // The group spans its widgets: the row captions start 3 units left of the column, the values end 3 right.
    std::vector<Box> boxes { { "group", caption, { x - 3, 263, 136, 142 } }, { "label", caption, { x, 263, 130, 20 } } };

    for (int r = 0; r < 3; ++r)
    {
        const int y = 305 + 40 * r;
        boxes.push_back ({ "slider", "", { x, y, 130, 20 } });
        boxes.push_back ({ "label", rows[r], { x - 3, y - 15, 80, 20 } });
        boxes.push_back ({ "value", "", { x + 53, y - 15, 80, 20 } });
    }

    return boxes;
}

/** Every component under the body in the order they paint: each before its children, siblings back to front. */
void inPaintOrder (juce::Component& parent, std::vector<juce::Component*>& out)
{
    for (auto* child : parent.getChildren())
    {
        out.push_back (child);
        // Descending before moving to the next sibling keeps a group's widgets directly behind it
        // in the list. The parent passed in first is not listed itself.
        inPaintOrder (*child, out);
    }
}
} // namespace

TEST (EditorLayout, EveryWidgetHasItsBoxInStackingOrder)
{
    TemporaryHome home;
    EditorFixture f;

    // The sequence is part of what is checked: moving a widget in front of or behind another fails
    // the test even if its bounds stay the same.
    std::vector<Box> expected { { "name", "", { 150, 15, 230, 20 } }, { "shape2", "", { 419, 16, 20, 20 } },
                                { "shape3", "", { 444, 16, 20, 20 } }, { "shape5", "", { 469, 16, 20, 20 } },
                                { "shape4", "", { 496, 16, 20, 20 } }, { "shape0", "", { 0, 0, 20, 20 } },
                                { "shape1", "", { 510, 420, 20, 20 } }, { "label", "Gallivant 2.0.4", { 15, 15, 150, 20 } },
                                { "canvas", "", { 0, 65, 530, 105 } } };

    const char* gate[3] = { "Threshold", "Attack", "Release" };
    const char* distortion[3] = { "Gain", "Spectrum", "Stereo Tilt" };
    const char* mix[3] = { "Distortion", "High Pass", "Dry/Wet" };

    for (auto& b : sectionBoxes ("Gate", 40, gate))
        expected.push_back (b);
    // These two are stacked between the Gate and Distortion groups, so they have to be added here
    // and not with the header widgets.
    expected.push_back ({ "dots", "", { 80, 225, 370, 20 } });
    expected.push_back ({ "value", "", { 0, 190, 530, 40 } });
    for (auto& b : sectionBoxes ("Distortion", 200, distortion))
        expected.push_back (b);
    for (auto& b : sectionBoxes ("Mix", 360, mix))
        expected.push_back (b);

    auto& body = f.body();
    ASSERT_EQ (body.getBounds(), juce::Rectangle<int> (0, 0, 530, 440));
    std::vector<juce::Component*> painted;
    inPaintOrder (body, painted);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ (painted.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto& child = *painted[i];
        SCOPED_TRACE ("component " + std::to_string (i));
        EXPECT_EQ (kindOf (child), expected[i].kind);
        EXPECT_EQ (textOf (child), expected[i].text);
        // Widgets in a group have bounds relative to that group, so each is converted to body
        // units before comparing.
        EXPECT_EQ (body.getLocalArea (&child, child.getLocalBounds()), expected[i].bounds);
        EXPECT_TRUE (child.isVisible());
    }
}

TEST (EditorLayout, SectionGroupsLeaveClicksBetweenTheirWidgetsToTheBody)
{
    TemporaryHome home;
    EditorFixture f;

    // Inside each group's box, on none of its widgets: left of the caption, between the
    // caption and the first row, left of the last slider.
    for (const int x : { 40, 200, 360 })
        for (const juce::Point<int> p : { juce::Point<int> (x - 2, 270), { x + 60, 286 }, { x - 2, 400 } })
        {
            SCOPED_TRACE (p.toString());
            // The groups cover these points but must not catch the mouse there. For x = 40 the
            // group starts at 37, so (38, 270) is inside it yet left of the caption; (100, 286)
            // lies between the caption's end at 283 and the first row at 290.
            EXPECT_EQ (f.componentAt (p), &f.body());
        }
}

TEST (EditorLayout, StoredScaleIsClampedAndButtonsStepInSinglePrecision)
{
    struct Case
    {
        const char* stored; // text written into the settings file, null for none
        int width, height;
    };

    // The scale is held between 0.8 and 2: "5" becomes 2 and gives 1060 by 880, "0.1" becomes 0.8
    // and gives 424 by 352. Text that is not a number reads as 0 and so ends at the lower limit
    // too, whereas a missing entry gives scale 1.
    const Case cases[] = { { nullptr, 530, 440 }, { "1.5", 795, 660 }, { "5", 1060, 880 },
                           { "0.1", 424, 352 },   { "abc", 424, 352 }, { "2", 1060, 880 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "none");
        // A new home for each case, so no scale carries over from the one before.
        TemporaryHome home;

        if (c.stored != nullptr)
        {
            settingsFileIn (home).getParentDirectory().createDirectory();
            // Must be written before the fixture is built, because the scale is already applied
            // when the editor's size is first read.
            settingsFileIn (home).replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"EditorScale\" val=\""
                + juce::String (c.stored) + "\"/>\n</PROPERTIES>\n");
        }

        EditorFixture f;
        EXPECT_EQ (f.editor->getWidth(), c.width);
        EXPECT_EQ (f.editor->getHeight(), c.height);
        EXPECT_EQ (f.body().getBounds(), juce::Rectangle<int> (0, 0, 530, 440));
        // Compared exactly: the transform has to use the very scale that the editor reports, with
        // no rounding in between.
        EXPECT_EQ (f.body().getTransform().mat00, f.editor->getEditorInfo().scale);
    }
}

TEST (EditorLayout, ScaleButtonsResizeTheWindowAndStoreTheScale)
{
    TemporaryHome home;
    std::optional<EditorFixture> f;
    f.emplace();
    // Starts from a scale that the buttons alone would not reach from 1. It takes effect only on
    // the reopened editor.
    f->processor.preferenceManager.setPreference ("EditorScale", 1.5);
    f->reopen();

    {
        // The mouse refers to this particular editor, so its scope has to end before the reopen
        // below.
        Mouse mouse (*f->editor);
        // Centres of the two corner buttons, in body units, so they stay right while the window
        // changes size under them.
        const juce::Point<float> up { 515.0f, 425.0f }, down { 5.0f, 5.0f };

        struct Step
        {
            juce::Point<float> where;
            float scale;
            int width, height;
        };

        // 1.5 is off the 0.2 grid and stays off it; the limits clamp and are written again.
        // Single-precision steps down from 2.0 fall just below the grid (1.5999999, ...,
        // 0.99999994), so the truncated sizes there are one unit smaller than going up.
        const Step steps[] = { { up, 1.7f, 901, 748 },   { up, 1.9f, 1007, 836 }, { up, 2.0f, 1060, 880 },
                               { up, 2.0f, 1060, 880 },  { down, 1.8f, 954, 792 }, { down, 1.6f, 847, 703 },
                               { down, 1.4f, 741, 615 }, { down, 1.2f, 635, 527 }, { down, 1.0f, 529, 439 },
                               { down, 0.8f, 424, 352 }, { down, 0.8f, 424, 352 }, { up, 1.0f, 530, 440 },
                               { up, 1.2f, 636, 528 } };

        for (const auto& s : steps)
        {
            // Without the gap, repeated clicks on the same button would count as double-clicks.
            mouse.pause();
            mouse.click (s.where);
            SCOPED_TRACE (s.scale);
            // The tolerance accepts 1.5999999 for 1.6; the exact sizes below are what tell the two
            // apart.
            EXPECT_NEAR (f->editor->getEditorInfo().scale, s.scale, 1.0e-6f);
            EXPECT_EQ (f->editor->getWidth(), s.width);
            EXPECT_EQ (f->editor->getHeight(), s.height);
            EXPECT_EQ (f->body().getBounds(), juce::Rectangle<int> (0, 0, 530, 440));

            // Another instance reads the file afresh.
            QuillwortTemplateAudioProcessor other;
            // The fallback of 0 is far from any expected scale, so an entry that was not stored
            // fails here.
            EXPECT_NEAR (other.preferenceManager.getPreference ("EditorScale", 0.0), s.scale, 1.0e-6);
        }

        // Single precision: the step up from 1.0 lands on the float sum, not on 1.2 itself.
        EXPECT_EQ (f->editor->getEditorInfo().scale, 1.0f + 0.2f);
    }

    // A new editor opens at the stored size.
    f->reopen();
    // The last step left the scale at 1.2: 530 * 1.2 = 636 and 440 * 1.2 = 528.
    EXPECT_EQ (f->editor->getWidth(), 636);
    EXPECT_EQ (f->editor->getHeight(), 528);
}

TEST (EditorLayout, WindowSizesAtEveryGridScale)
{
    // These are the sizes on the way up from 0.8, where 1.4 gives 742 by 616; stepping down from
    // 2.0 gives 741 by 615 for the same nominal scale.
    const std::pair<float, juce::Point<int>> table[] = { { 0.8f, { 424, 352 } },  { 1.0f, { 530, 440 } },
                                                         { 1.2f, { 636, 528 } },  { 1.4f, { 742, 616 } },
                                                         { 1.6f, { 848, 704 } },  { 1.8f, { 954, 792 } },
                                                         { 2.0f, { 1060, 880 } } };
    TemporaryHome home;
    EditorFixture f;
    // Declared after the fixture so that it takes the editor off the desktop before the editor is
    // destroyed.
    Mouse mouse (*f.editor);

    // Down to the lower limit, then up through the grid exactly as the buttons compute it.
    for (int i = 0; i < 2; ++i)
    {
        // From scale 1 the first click already reaches 0.8; the second is held at the limit, so
        // the climb starts from exactly that value.
        mouse.pause();
        mouse.click ({ 5.0f, 5.0f });
    }

    for (const auto& [scale, size] : table)
    {
        SCOPED_TRACE (scale);
        EXPECT_EQ (f.editor->getWidth(), size.x);
        EXPECT_EQ (f.editor->getHeight(), size.y);
        mouse.pause();
        // Moves on to the next row's scale. After the last row the click is held at 2.0 and
        // nothing more is compared.
        mouse.click ({ 515.0f, 425.0f });
    }
}
