#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwort
{
/** Colour IDs the editor's own widgets read; outside JUCE's ranges. */
enum ColourIds
{
    buttonColourId = 0x2000100,
    buttonDownColourId = 0x2000101,
    trackColourId = 0x2000300,
    thumbColourId = 0x2000301,
    curveColourId = 0x2000400
};

namespace Colours
{
inline const juce::Colour background { 0xff2a2a2a };
inline const juce::Colour white { 0xffdcdcdc };
inline const juce::Colour grey { 0xff808080 };
inline const juce::Colour orange { 0xfff4824b };
inline const juce::Colour darkOrange { 0x16f4824b };
inline const juce::Colour blue { 0xff52b4eb };
inline const juce::Colour darkBlue { 0x1652b4eb };
inline const juce::Colour red { 0xffe65758 };
inline const juce::Colour darkRed { 0x16e65758 };
} // namespace Colours

/** The embedded OSP-DIN face at the editor's four sizes. Built on first use
    (always on the message thread) rather than during static initialisation,
    where JUCE's own font singletons may not exist yet. */
namespace Fonts
{
const juce::Font& OSPDIN();
const juce::Font& label();
const juce::Font& title();
const juce::Font& group();
const juce::Font& type();
} // namespace Fonts
} // namespace quillwort
