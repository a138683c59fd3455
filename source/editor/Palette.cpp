/*
 * Five accessors hand out references into one shared set of fonts, so the embedded typeface data
 * is loaded once for all callers.
 */
#include "editor/Palette.h"

#include <BinaryData.h>

namespace quillwort::Fonts
{
namespace
{
struct FontSet
{
    FontSet()
        : OSPDIN (juce::Typeface::createSystemTypefaceFor (BinaryData::OSPDIN_ttf,
                                                           static_cast<size_t> (BinaryData::OSPDIN_ttfSize))),
          label (OSPDIN.withPointHeight (13.0f)),
          title (OSPDIN.withPointHeight (13.0f)),
          group (OSPDIN.withPointHeight (16.0f)),
          type (OSPDIN.withPointHeight (22.0f))
    {
    }

    // Members are initialised in this order, so OSPDIN has to stay first: the four sized fonts are
    // derived from it.
    juce::Font OSPDIN, label, title, group, type;
};

const FontSet& fonts()
{
    static const FontSet set;
    return set;
}
} // namespace

const juce::Font& OSPDIN() { return fonts().OSPDIN; }
const juce::Font& label() { return fonts().label; }
const juce::Font& title() { return fonts().title; }
const juce::Font& group() { return fonts().group; }
const juce::Font& type() { return fonts().type; }
} // namespace quillwort::Fonts
