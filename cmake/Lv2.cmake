# The LV2's entry points are the project's own (source/plugin/lv2), in front of
# JUCE's wrapper, whose descriptors are compiled under other names; only the two
# LV2 entry points are exported.
if(NOT TARGET Gallivant_LV2)
    return()
endif()

set(_gallivant_lv2_wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
if(NOT EXISTS "${_gallivant_lv2_wrapper}")
    message(FATAL_ERROR "No LV2 wrapper at ${_gallivant_lv2_wrapper}")
endif()
set_source_files_properties("${_gallivant_lv2_wrapper}" PROPERTIES COMPILE_DEFINITIONS
    "lv2_descriptor=gallivant_lv2_module_descriptor;lv2ui_descriptor=gallivant_lv2_module_ui_descriptor")

set(_gallivant_lv2_entry "${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2Entry.cpp")
target_sources(Gallivant_LV2 PRIVATE "${_gallivant_lv2_entry}")
# The LV2 headers that come with JUCE, so that every build (cross-builds too) has them.
set_source_files_properties("${_gallivant_lv2_entry}" PROPERTIES COMPILE_OPTIONS
    "-isystem;${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(_gallivant_lv2_exports "${CMAKE_BINARY_DIR}/gallivant-lv2-exports.map")
    file(WRITE "${_gallivant_lv2_exports}" "{ global: lv2_descriptor; lv2ui_descriptor; local: *; };\n")
    target_link_options(Gallivant_LV2 PRIVATE "-Wl,--version-script=${_gallivant_lv2_exports}")
    set_property(TARGET Gallivant_LV2 APPEND PROPERTY LINK_DEPENDS "${_gallivant_lv2_exports}")
endif()
