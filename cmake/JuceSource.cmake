# Which JUCE the project is built on. By default Debian's package
# (juce-modules-source), so a fresh Debian machine needs nothing else. With
#   -DGALLIVANT_JUCE_SOURCE=<folder>
# a JUCE source tree (a release of the upstream repository) is added with
# add_subdirectory instead: that is what the AAX plug-in needs, and what gives
# hosts the VST3 wrapper of newer releases.
#
# Afterwards:
#   GALLIVANT_JUCE_FROM_SOURCE  ON when built on a source tree
#   GALLIVANT_JUCE_VERSION      e.g. 7.0.11, read from the modules themselves
#   GALLIVANT_JUCE_VERSION_HEX  the same as JUCE_VERSION in juce_core (0x07000b)
#   GALLIVANT_JUCE_PLUGIN_OPTIONS  extra juce_add_plugin arguments this JUCE needs

set(GALLIVANT_JUCE_SOURCE "" CACHE PATH
    "JUCE source tree to build on instead of Debian's JUCE package (needed for AAX)")

include(cmake/AAX.cmake)

set(GALLIVANT_JUCE_PLUGIN_OPTIONS)
if(GALLIVANT_JUCE_SOURCE)
    get_filename_component(_gallivant_juce_source "${GALLIVANT_JUCE_SOURCE}" ABSOLUTE)
    if(NOT EXISTS "${_gallivant_juce_source}/CMakeLists.txt"
       OR NOT EXISTS "${_gallivant_juce_source}/modules/juce_core/system/juce_StandardHeader.h")
        message(FATAL_ERROR
            "GALLIVANT_JUCE_SOURCE='${GALLIVANT_JUCE_SOURCE}' is not a JUCE source tree: "
            "it needs CMakeLists.txt and modules/ (a clone of the JUCE repository at a release tag).")
    endif()
    add_subdirectory("${_gallivant_juce_source}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    set(GALLIVANT_JUCE_FROM_SOURCE ON)
    if(CMAKE_CROSSCOMPILING)
        # The manifest step runs a helper built for the target; CMake 3.25 does
        # not put the emulator in front of it, so a cross-build skips the
        # manifest (moduleinfo.json is optional for hosts).
        list(APPEND GALLIVANT_JUCE_PLUGIN_OPTIONS VST3_AUTO_MANIFEST FALSE)
    endif()
else()
    find_package(JUCE CONFIG REQUIRED)
    set(GALLIVANT_JUCE_FROM_SOURCE OFF)
endif()

if(GALLIVANT_AAX_SDK)
    juce_set_aax_sdk_path("${GALLIVANT_AAX_SDK}")
    if(MINGW AND NOT TARGET juce_audio_plugin_client_AAX)
        # JUCE makes its AAX wrapper target only for compilers other than GCC,
        # though the wrapper builds with mingw-w64 (cmake/AAX.cmake); it is
        # made here the way JUCE makes it for the other compilers.
        _juce_add_plugin_wrapper_target(AAX "${JUCE_MODULES_DIR}/juce_audio_plugin_client" "${JUCE_MODULES_DIR}")
    endif()
endif()

file(STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" _gallivant_juce_version_lines
     REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
foreach(_part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
    string(REGEX MATCH "JUCE_${_part} +([0-9]+)" _match "${_gallivant_juce_version_lines}")
    if(NOT _match)
        message(FATAL_ERROR "Cannot read JUCE_${_part} from ${JUCE_MODULES_DIR}/juce_core.")
    endif()
    set(_juce_${_part} "${CMAKE_MATCH_1}")
endforeach()
set(GALLIVANT_JUCE_VERSION "${_juce_MAJOR_VERSION}.${_juce_MINOR_VERSION}.${_juce_BUILDNUMBER}")
math(EXPR GALLIVANT_JUCE_VERSION_HEX
     "(${_juce_MAJOR_VERSION} << 16) + (${_juce_MINOR_VERSION} << 8) + ${_juce_BUILDNUMBER}" OUTPUT_FORMAT HEXADECIMAL)
if(GALLIVANT_JUCE_FROM_SOURCE)
    message(STATUS "Gallivant: JUCE ${GALLIVANT_JUCE_VERSION} from ${_gallivant_juce_source}")
else()
    message(STATUS "Gallivant: JUCE ${GALLIVANT_JUCE_VERSION} from the installed package")
endif()
