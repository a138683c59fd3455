# The CLAP, built with the community's JUCE module (clap-juce-extensions),
# which JUCE 7 lacks a wrapper of its own for. With
#   -DGALLIVANT_CLAP_SOURCE=<folder>   (or the environment variable of that name)
# the module is added after JUCE and Gallivant_CLAP is made beside the other
# formats; scripts/clap-module.sh unpacks the module and prints the folder.
# Without it nothing changes.

set(GALLIVANT_CLAP_SOURCE "$ENV{GALLIVANT_CLAP_SOURCE}" CACHE PATH
    "clap-juce-extensions source tree (with its CLAP headers) to build the CLAP with")
# A tree configured before the variable was exported picks it up now.
if(NOT GALLIVANT_CLAP_SOURCE AND DEFINED ENV{GALLIVANT_CLAP_SOURCE})
    set_property(CACHE GALLIVANT_CLAP_SOURCE PROPERTY VALUE "$ENV{GALLIVANT_CLAP_SOURCE}")
endif()

if(NOT GALLIVANT_CLAP_SOURCE)
    message(STATUS "Gallivant: no CLAP (set GALLIVANT_CLAP_SOURCE to the folder scripts/clap-module.sh prints)")
    return()
endif()

get_filename_component(_gallivant_clap_source "${GALLIVANT_CLAP_SOURCE}" ABSOLUTE)
if(NOT EXISTS "${_gallivant_clap_source}/cmake/ClapTargetHelpers.cmake"
   OR NOT EXISTS "${_gallivant_clap_source}/clap-libs/clap/include/clap/clap.h")
    message(FATAL_ERROR
        "GALLIVANT_CLAP_SOURCE='${GALLIVANT_CLAP_SOURCE}' is not clap-juce-extensions with its "
        "clap-libs filled in (scripts/clap-module.sh unpacks one).")
endif()
set(GALLIVANT_CLAP_HEADERS "${_gallivant_clap_source}/clap-libs/clap/include")

add_subdirectory("${_gallivant_clap_source}" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)

# Continuous parameters keep the normalised 0..1 range the VST3 shows (their
# curves stay in the plug-in); the Type choice is published as its item index.
clap_juce_extensions_plugin(TARGET Gallivant
    CLAP_ID "audio.quillwort.gallivant2"
    CLAP_FEATURES audio-effect distortion stereo mono
    CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE)

# The module links its extension library into the shared code; the plug-in
# uses none of the extensions, so only the CLAP links it, and the shared code
# (and with it every other format) compiles exactly as without the CLAP.
foreach(_property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_libraries Gallivant ${_property})
    list(REMOVE_ITEM _libraries clap_juce_extensions)
    set_target_properties(Gallivant PROPERTIES ${_property} "${_libraries}")
endforeach()
target_link_libraries(Gallivant_CLAP PRIVATE clap_juce_extensions)

# The entry hosts find is the project's own (source/plugin/clap), around the
# wrapper's, which is compiled under another name and not exported. The
# wrapper makes its processors through the entry, which keeps each one to
# tell the host when it may sleep.
set_source_files_properties("${_gallivant_clap_source}/src/wrapper/clap-juce-wrapper.cpp"
    PROPERTIES COMPILE_DEFINITIONS "clap_entry=gallivant_clap_module_entry;CLAP_EXPORT=;createPluginFilter=gallivantClapCreateProcessor")
target_sources(Gallivant_CLAP PRIVATE "${CMAKE_SOURCE_DIR}/source/plugin/clap/ClapEntry.cpp")

# The cross-builds run no tools of the tree; the Windows one checks its CLAP with its own host under wine.
if(MINGW)
    add_subdirectory("${CMAKE_SOURCE_DIR}/tools/claphost" "${CMAKE_BINARY_DIR}/tools/claphost")
endif()

message(STATUS "Gallivant: CLAP from ${_gallivant_clap_source}")
