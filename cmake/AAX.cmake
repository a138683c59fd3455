# AAX for Windows x64, on a JUCE source tree (7.0.9) and an AAX SDK:
#   -DGALLIVANT_JUCE_SOURCE=<JUCE> -DGALLIVANT_AAX_SDK_PATH=<aax-sdk>
# adds the AAX target beside the VST3. JUCE 7.0.9 compiles the SDK's library
# sources into the plug-in, so no separate library build is needed. The
# mingw-w64 cross-build takes the SDK that scripts/aax-sdk.sh unpacks and
# patches; an MSVC build on Windows takes the SDK as Avid ships it. The
# description the AAX wrapper registers (category, IDs, multi-mono,
# AudioSuite, bypass) follows from the plug-in settings given to juce_add_plugin.
#
# Included before JUCE is added, so that a wrong setting stops the
# configuration at once; cmake/JuceSource.cmake hands the SDK to JUCE.

set(GALLIVANT_AAX_SDK_PATH "" CACHE PATH "AAX SDK folder; adds the AAX plug-in (Windows x64)")

if(NOT GALLIVANT_AAX_SDK_PATH)
    return()
endif()

get_filename_component(_gallivant_aax_sdk "${GALLIVANT_AAX_SDK_PATH}" ABSOLUTE)
if(NOT IS_DIRECTORY "${_gallivant_aax_sdk}/Interfaces/ACF")
    message(FATAL_ERROR
        "GALLIVANT_AAX_SDK_PATH='${GALLIVANT_AAX_SDK_PATH}' is not an AAX SDK: "
        "'${_gallivant_aax_sdk}/Interfaces/ACF' does not exist.")
endif()
if(NOT IS_DIRECTORY "${_gallivant_aax_sdk}/Libs/AAXLibrary/source")
    message(FATAL_ERROR
        "The AAX SDK at '${_gallivant_aax_sdk}' has no Libs/AAXLibrary/source folder, "
        "whose sources JUCE compiles into the plug-in.")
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
    # As published, the SDK's platform switch stops at "#error Unknown platform"
    # under GCC on Windows.
    set(_gallivant_aax_gcc_branch)
    if(EXISTS "${_gallivant_aax_sdk}/Interfaces/ACF/acfbasetypes.h")
        file(STRINGS "${_gallivant_aax_sdk}/Interfaces/ACF/acfbasetypes.h" _gallivant_aax_gcc_branch
             REGEX "defined\\(__GNUC__\\) && defined\\(__x86_64__\\) && defined\\(_WIN64\\)")
    endif()
    if(NOT _gallivant_aax_gcc_branch)
        message(FATAL_ERROR "The AAX SDK at '${_gallivant_aax_sdk}' does not know mingw-w64: "
                            "apply cmake/windows/aax-sdk-mingw.patch to it (scripts/aax-sdk.sh "
                            "unpacks and patches the SDK).")
    endif()
endif()

set(GALLIVANT_AAX_SDK "${_gallivant_aax_sdk}")
