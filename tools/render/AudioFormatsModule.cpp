// The framework's audio-format code with the FLAC and Ogg Vorbis codecs, built on the
// system's libFLAC and libvorbis (Debian's framework sources carry no codec copies).
// Linked ahead of the plug-in's shared code, it stands in for the copy there, which
// differs only by leaving those two codecs out.
#undef JUCE_USE_FLAC
#define JUCE_USE_FLAC 1
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_OGGVORBIS 1
#define JUCE_INCLUDE_FLAC_CODE 0
#define JUCE_INCLUDE_OGGVORBIS_CODE 0

#include <juce_audio_formats/juce_audio_formats.cpp>
