// The framework's FLAC and Ogg Vorbis formats: on the system's libFLAC and libvorbis with
// Debian's framework sources, which carry no codec copies, and on the copies a source tree
// brings otherwise (nothing to install beside the renderer). The plug-in's shared code holds the rest
// of the framework's audio-format code, built without these two; compiling only their two
// files here adds them to the renderer without a second copy of anything.
#include "AudioFiles.h" // turns both codecs on before any framework header

#if GALLIVANT_SYSTEM_CODECS
 #define JUCE_INCLUDE_FLAC_CODE 0
 #define JUCE_INCLUDE_OGGVORBIS_CODE 0
#endif

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>
