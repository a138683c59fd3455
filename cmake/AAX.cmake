# AAX for Windows x64. The AAX SDK is Avid's closed package and is not part of
# this repository: a developer who has it configures with
#   -DGALLIVANT_JUCE_SOURCE=C:/path/to/JUCE -DGALLIVANT_AAX_SDK_PATH=C:/path/to/aax-sdk
# and the AAX target is added beside the VST3 one. The description the AAX
# wrapper registers (category, IDs, multi-mono, AudioSuite, bypass) follows
# from the plug-in settings given to juce_add_plugin.
#
# Included before JUCE is added, so that a wrong setting stops the
# configuration at once; cmake/JuceSource.cmake hands the SDK to JUCE.

set(GALLIVANT_AAX_SDK_PATH "" CACHE PATH "AAX SDK folder; adds the AAX plug-in (Windows x64, MSVC)")

if(NOT GALLIVANT_AAX_SDK_PATH)
    return()
endif()

get_filename_component(_gallivant_aax_sdk "${GALLIVANT_AAX_SDK_PATH}" ABSOLUTE)
if(NOT IS_DIRECTORY "${_gallivant_aax_sdk}/Interfaces/ACF")
    message(FATAL_ERROR
        "GALLIVANT_AAX_SDK_PATH='${GALLIVANT_AAX_SDK_PATH}' is not an AAX SDK: "
        "'${_gallivant_aax_sdk}/Interfaces/ACF' does not exist.")
endif()
if(NOT IS_DIRECTORY "${_gallivant_aax_sdk}/Libs")
    message(FATAL_ERROR
        "The AAX SDK at '${_gallivant_aax_sdk}' has no Libs folder: build the AAX library "
        "from the SDK's Visual Studio solution first.")
endif()

if(NOT GALLIVANT_JUCE_SOURCE)
    # Debian's JUCE package is built with AAX support switched off.
    message(FATAL_ERROR "GALLIVANT_AAX_SDK_PATH is set, but AAX needs a JUCE source tree: "
                        "set GALLIVANT_JUCE_SOURCE to a clone of JUCE 7.0.9.")
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    message(FATAL_ERROR "GALLIVANT_AAX_SDK_PATH is set, but AAX is built for Windows only.")
endif()

if(MINGW)
    # JUCE's AAX wrapper pulls in the AAX library with an MSVC-only pragma, and
    # the library itself is built with Visual Studio.
    message(FATAL_ERROR "GALLIVANT_AAX_SDK_PATH is set, but AAX needs the MSVC toolchain; "
                        "configure without the mingw-w64 toolchain file to build it.")
endif()

set(GALLIVANT_AAX_SDK "${_gallivant_aax_sdk}")
