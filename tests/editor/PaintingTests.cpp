/*
 * Renders the editor to an image and compares pixels with colours and positions worked out by
 * hand, and checks the label texts and fonts behind them. Tests set normalised parameter values
 * first and render afterwards, because an image shows only the state at the time it was made.
 * Sample points are in unscaled body coordinates, which match image pixels until the test that
 * enlarges the editor; from there they have to be converted.
 */
#include "EditorTestSupport.h"

#include "editor/Palette.h"
#include "parameters/Constants.h"

using namespace editortest;
using namespace quillwort;

namespace
{
// The documented palette, written out so that a wrong constant in the code shows.
namespace Expected
{
// The dark colours are the section colours at alpha 0x16, about 9 percent, so they cannot be
// compared with a pixel until they are blended over the background.
const juce::Colour background { 0xff2a2a2a }, white { 0xffdcdcdc }, grey { 0xff808080 }, orange { 0xfff4824b },
    darkOrange { 0x16f4824b }, blue { 0xff52b4eb }, darkBlue { 0x1652b4eb }, red { 0xffe65758 }, darkRed { 0x16e65758 };
} // namespace Expected

struct Painting : testing::Test
{
    TemporaryHome home;
    EditorFixture f;

    // Gives the opaque colour a wash has in the image. For darkBlue the blue channel rises from 42
    // to 42 + 193 * 22 / 255, about 59.
    static juce::Colour over (juce::Colour tint) { return Expected::background.overlaidWith (tint); }
};

// Mean row of the curve's pixels in one column of the canvas band (body y 65 to 170).
float curveRowAt (const juce::Image& image, int x)
{
    // Averaging the rows finds the middle of the stroke whatever its thickness: blue in rows 100
    // to 102 gives 36.5 below the canvas top. The added 0.5 takes the centre of a pixel.
    float sum = 0.0f;
    int count = 0;

    for (int y = 65; y < 170; ++y)
        if (isNear (image.getPixelAt (x, y), Expected::blue, 60))
        {
            sum += static_cast<float> (y - 65) + 0.5f;
            ++count;
        }

    // With no curve pixel the result is -1, which is more than the tolerance away from the
    // smallest expected row, 0.02 * 105 = 2.1.
    return count > 0 ? sum / static_cast<float> (count) : -1.0f;
}
} // namespace

TEST_F (Painting, SliderThumbSitsAtItsValueOnTheSectionTrack)
{
    for (const float v : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        f.setNormalised (kParameter_Gain, v);
        const auto image = f.render();
        const int row = 315; // thumb rows 312 to 318, track rows 314 to 316

        // First and last blue pixel of the row; both stay -1 if no thumb is drawn, which fails the
        // checks below.
        int left = -1, right = -1;
        for (int x = 200; x < 330; ++x)
            if (isNear (image.getPixelAt (x, row), Expected::blue))
            {
                left = left < 0 ? x : left;
                right = x;
            }

        SCOPED_TRACE (v);
        // The thumb is 16 pixels wide and its left edge travels 114: at 0.25 it covers about 228.5
        // to 244.5. Its centre is then 8 + 114 * v into the slider, the same mapping the mouse
        // uses.
        const float thumbLeft = 200.0f + 114.0f * v;
        EXPECT_NEAR (left, thumbLeft, 1.0f);
        EXPECT_NEAR (right, thumbLeft + 15.0f, 1.0f);

        // The track is a faint wash of the section colour, away from the thumb.
        const int trackX = v < 0.5f ? 320 : 205;
        // The sampled x changes sides at 0.5 so that the thumb does not cover it: at 0.25 the
        // thumb ends near 245 and 320 is free, at 1 it starts at 314 and 205 is free.
        EXPECT_TRUE (isNear (image.getPixelAt (trackX, row), over (Expected::darkBlue))) << image.getPixelAt (trackX, row).toString();
        // Row 308 is above both thumb and track, so nothing may be painted there.
        EXPECT_TRUE (isNear (image.getPixelAt (trackX, 308), Expected::background));
    }
}

TEST_F (Painting, SectionTracksAndThumbsUseTheirColours)
{
    // At value 0 the thumb covers the first 16 pixels, so x + 8 is its centre and x + 100 is bare
    // track.
    f.setNormalised (kParameter_Threshold, 0.0f);
    f.setNormalised (kParameter_Distortion, 0.0f);
    const auto image = f.render();

    const std::tuple<int, juce::Colour, juce::Colour> sections[] = { { 40, Expected::orange, Expected::darkOrange },
                                                                     { 360, Expected::red, Expected::darkRed } };

    for (const auto& [x, thumb, track] : sections)
    {
        EXPECT_TRUE (isNear (image.getPixelAt (x + 8, 315), thumb));
        EXPECT_TRUE (isNear (image.getPixelAt (x + 100, 315), over (track)));
    }
}

TEST_F (Painting, SelectedPillIsHighlighted)
{
    // The parameter takes normalised values, so the index 7 is converted by the parameter's own
    // range.
    f.setNormalised (kParameter_Type, f.parameter (kParameter_Type).convertTo0to1 (7.0f));
    const auto image = f.render();
    const float spacing = 370.0f / 15.0f;

    for (int i = 0; i < 15; ++i)
    {
        // The centre of a pill: for i = 7 it is 80 + 7.5 * 370 / 15 = 265.
        const auto x = juce::roundToInt (80.0f + (static_cast<float> (i) + 0.5f) * spacing);
        const auto expected = i == 7 ? Expected::blue : over (Expected::darkBlue);
        EXPECT_TRUE (isNear (image.getPixelAt (x, 235), expected)) << i << " " << image.getPixelAt (x, 235).toString();
    }
}

TEST_F (Painting, CanvasDrawsTheSelectedCurveAtTheGainsAmplitude)
{
    // A row is 0.5 + 0.48 * output, so a positive output lands in the lower half of the canvas.
    // Type 13 reaches 0.884 at the sine's peak, an output of 0.8; type 0 gives 0.6321, which is 1
    // - 1/e, for an input of 1. At x = 100 the sine is 0.6966: type 5 passes it unchanged at gain
    // 0, and at full gain, 24 dB, it is limited to 1, hence row 0.98.
    struct Case
    {
        int type;
        float gain; // normalised
        int x;
        float row; // fraction of the canvas height
    };

    // Two periods over 530 units: the sine peaks at x = 66 and dips at x = 199, crossing zero at 132.5 and 397.5.
    const Case cases[] = { { 13, 0.0f, 66, 0.884f }, { 13, 0.0f, 199, 0.116f }, { 13, 0.0f, 130, 0.5f },
                           { 13, 0.0f, 464, 0.116f }, { 5, 0.0f, 66, 0.98f },   { 5, 0.0f, 199, 0.02f },
                           { 5, 0.0f, 100, 0.5f + 0.48f * 0.6966f },          { 5, 1.0f, 100, 0.98f },
                           { 0, 0.0f, 66, 0.5f + 0.48f * 0.6321f } };

    for (const auto& c : cases)
    {
        f.setNormalised (kParameter_Type, f.parameter (kParameter_Type).convertTo0to1 (static_cast<float> (c.type)));
        f.setNormalised (kParameter_Gain, c.gain);
        const auto image = f.render();
        // The canvas is 105 rows high, so 0.884 means row 92.8.
        EXPECT_NEAR (curveRowAt (image, c.x), c.row * 105.0f, 1.5f) << "type " << c.type << " gain " << c.gain << " x " << c.x;
    }
}

TEST_F (Painting, CaptionsLabelsAndTitleUseTheirColours)
{
    // Nothing is set before this render, so the boxes hold the texts of a fresh editor, such as
    // the default type and preset names.
    const auto image = f.render();

    const std::pair<juce::Rectangle<int>, juce::Colour> texts[] = {
        { { 15, 15, 150, 20 }, Expected::grey },   // title
        { { 40, 263, 130, 20 }, Expected::orange }, // "Gate"
        { { 37, 290, 56, 15 }, Expected::orange },  // "Threshold"
        { { 120, 290, 53, 15 }, Expected::orange }, // its value
        { { 200, 263, 130, 20 }, Expected::blue },
        { { 360, 263, 130, 20 }, Expected::red },
        { { 357, 370, 56, 15 }, Expected::red },    // "Dry/Wet"
        { { 0, 190, 530, 35 }, Expected::blue },    // "Exponential"
        { { 150, 15, 230, 20 }, Expected::white },  // "Default"
    };

    for (const auto& [box, colour] : texts)
    {
        SCOPED_TRACE (box.toString());
        // A handful of pixels is enough: most of a thin glyph is anti-aliased and matches no exact
        // colour.
        EXPECT_GT (countNear (image, box, colour), 5);

        // Only the section colours are excluded. Grey is left out because the soft edges of white
        // text pass through it.
        for (const auto other : { Expected::orange, Expected::blue, Expected::red })
        {
            if (other != colour)
            {
                EXPECT_EQ (countNear (image, box, other), 0);
            }
        }
    }

    // The title reads the product word and the version.
    auto* title = dynamic_cast<juce::Label*> (f.componentAt ({ 20, 20 }));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText(), "Gallivant " + kProductVersion);
}

TEST_F (Painting, EmbeddedTypefaceAtFourSizes)
{
    // The name is checked on the typeface as well as on the font, since JUCE can substitute
    // another typeface when the requested one is not found.
    EXPECT_EQ (Fonts::OSPDIN().getTypefaceName(), "OSP-DIN");
    EXPECT_EQ (Fonts::OSPDIN().getTypefacePtr()->getName(), "OSP-DIN");

    const std::pair<const juce::Font*, float> sizes[] = {
        { &Fonts::title(), 13.0f }, { &Fonts::label(), 13.0f }, { &Fonts::group(), 16.0f }, { &Fonts::type(), 22.0f }
    };

    for (const auto& [font, points] : sizes)
    {
        EXPECT_NEAR (font->getHeightInPoints(), points, 1.0e-3f);
        // Equal pointers mean the sizes share one typeface object instead of separate copies or a
        // fallback.
        EXPECT_EQ (font->getTypefacePtr(), Fonts::OSPDIN().getTypefacePtr());
    }
}

TEST_F (Painting, ValueLabelsShowTheParametersOwnText)
{
    // Gain spans 24 dB, so 9 / 24 must read as 9 dB. Both type cases use the same label, which
    // shows that the text follows a later change.
    const std::tuple<juce::Point<int>, juce::String, float, juce::String> cases[] = {
        { { 150, 295 }, kParameter_Threshold, 0.0f, "- 60.0 dB" },
        { { 300, 295 }, kParameter_Gain, 9.0f / 24.0f, "+ 9.0 dB" },
        { { 300, 375 }, kParameter_StereoTilt, 0.5f, "0.0 %" },
        { { 265, 200 }, kParameter_Type, 0.0f, "Exponential" },
        { { 265, 200 }, kParameter_Type, 1.0f, "Symmetric Warp" },
    };

    for (const auto& [where, id, normalised, text] : cases)
    {
        f.setNormalised (id, normalised);
        auto* label = dynamic_cast<Quillwort_Label*> (f.componentAt (where));
        ASSERT_NE (label, nullptr) << id;
        EXPECT_EQ (label->getText(), text);
    }
}

TEST_F (Painting, ShapeGlyphsAndPressedColours)
{
    Mouse mouse (*f.editor);
    const auto image = f.render();

    // Scale-down bracket: its vertical stroke at x = 7, grey while released.
    EXPECT_TRUE (isNear (image.getPixelAt (7, 10), Expected::grey, 8));
    // A point off the strokes has to show the bare background, so a filled shape would fail.
    EXPECT_TRUE (isNear (image.getPixelAt (14, 14), Expected::background));

    // The plus sign of the save button is centred at (8, 10) of the button.
    EXPECT_TRUE (isNear (image.getPixelAt (496 + 8, 16 + 7), Expected::white, 8));
    // The two samples lie 3 pixels above and 3 pixels left of the plus sign's centre, one on each
    // stroke.
    EXPECT_TRUE (isNear (image.getPixelAt (496 + 5, 16 + 10), Expected::white, 8));

    // Held down on the scale-up button: the click was sent at the press, and the glyph turns white.
    mouse.down ({ 515.0f, 425.0f });
    // 530 * 1.2 = 636: the editor has grown while the button is still down.
    EXPECT_EQ (f.editor->getWidth(), 636);
    const auto held = f.render();
    mouse.up ({ 515.0f, 425.0f });
    // The editor is larger now, so the body point (523, 430) is no longer the pixel of the same
    // number and is converted through the body's transform.
    const auto glyphPoint = f.editor->getLocalPoint (&f.body(), juce::Point<int> (510 + 13, 420 + 10));
    EXPECT_TRUE (isNear (held.getPixelAt (glyphPoint.x, glyphPoint.y), Expected::white, 8))
        << held.getPixelAt (glyphPoint.x, glyphPoint.y).toString();
    // A new render is needed here, since the held image was taken before the release.
    EXPECT_TRUE (isNear (f.render().getPixelAt (glyphPoint.x, glyphPoint.y), Expected::grey, 8));
}
