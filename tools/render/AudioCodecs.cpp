// The framework's FLAC and Ogg Vorbis formats, on the system's libFLAC and libvorbis
// (Debian's framework sources carry no codec copies). The plug-in's shared code holds the rest
// of the framework's audio-format code, built without these two; compiling only their two
// files here adds them to the renderer without a second copy of anything.
#include "AudioFiles.h" // turns both codecs on before any framework header

#define JUCE_INCLUDE_FLAC_CODE 0
#define JUCE_INCLUDE_OGGVORBIS_CODE 0

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>
