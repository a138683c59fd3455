# The LV2's entry points are the project's own (source/plugin/lv2), in front of
# JUCE's wrapper, whose descriptors are compiled under other names; only the two
# LV2 entry points are exported. The entry supplies the options and the bounded
# block length the wrapper needs when a host lacks them, so the bundle lists
# those two as optional (run as a script after JUCE has written dsp.ttl).

if(CMAKE_SCRIPT_MODE_FILE)
    if(NOT EXISTS "${TTL}")
        return() # a cross-build that writes no manifest
    endif()
    file(READ "${TTL}" _ttl)
    set(_required "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n")
    set(_ours "\tlv2:requiredFeature\n\t\turid:map ;\n\tlv2:optionalFeature\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n")
    string(FIND "${_ttl}" "${_required}" _at)
    string(FIND "${_ttl}" "${_ours}" _done)
    if(_at LESS 0 AND _done LESS 0)
        message(FATAL_ERROR "${TTL} does not require the features this script expects; the LV2 entry needs a look")
    endif()
    string(REPLACE "${_required}" "${_ours}" _ttl "${_ttl}")
    file(WRITE "${TTL}" "${_ttl}")

    # The editor as a GTK 3 widget (source/plugin/lv2/Lv2GtkUi.cpp), listed
    # beside the X11 editor under the URI that entry gives it.
    get_filename_component(_bundle "${TTL}" DIRECTORY)
    file(READ "${_bundle}/manifest.ttl" _manifest)
    if(NOT _manifest MATCHES "<([^>]+)>\n\ta lv2:Plugin ;\n\tlv2:binary <([^>]+)>")
        message(FATAL_ERROR "${_bundle}/manifest.ttl lists no plug-in; the LV2 entry needs a look")
    endif()
    set(_plugin "${CMAKE_MATCH_1}")
    set(_binary "${CMAKE_MATCH_2}")
    string(FIND "${_manifest}" "<${_plugin}:UI>\n\ta ui:X11UI ;" _editor)
    if(_editor LESS 0)
        message(FATAL_ERROR "${_bundle}/manifest.ttl lists no X11 editor; the LV2 entry needs a look")
    endif()
    file(READ "${_bundle}/ui.ttl" _ui)
    if(_ui MATCHES "lv2:optionalFeature\n\t\tui:noUserResize")
        set(_resizing "ui:noUserResize")
    else()
        set(_resizing "ui:resize")
    endif()
    if(NOT _manifest MATCHES ":Gtk3UI>")
        file(APPEND "${_bundle}/manifest.ttl" "
<${_plugin}>
	ui:ui <${_plugin}:Gtk3UI> .

<${_plugin}:Gtk3UI>
	a ui:Gtk3UI ;
	lv2:binary <${_binary}> ;
	lv2:requiredFeature
		<http://lv2plug.in/ns/ext/urid#map> ,
		<http://lv2plug.in/ns/ext/instance-access> ;
	lv2:optionalFeature
		${_resizing} ,
		<http://lv2plug.in/ns/ext/options#options> .
")
    endif()
    return()
endif()
if(NOT TARGET Gallivant_LV2)
    return()
endif()

set(_gallivant_lv2_wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
if(NOT EXISTS "${_gallivant_lv2_wrapper}")
    message(FATAL_ERROR "No LV2 wrapper at ${_gallivant_lv2_wrapper}")
endif()
set_source_files_properties("${_gallivant_lv2_wrapper}" PROPERTIES COMPILE_DEFINITIONS
    "lv2_descriptor=gallivant_lv2_module_descriptor;lv2ui_descriptor=gallivant_lv2_module_ui_descriptor")

set(_gallivant_lv2_entry
    "${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2Entry.cpp"
    "${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2GtkUi.cpp")
target_sources(Gallivant_LV2 PRIVATE ${_gallivant_lv2_entry})
target_link_libraries(Gallivant_LV2 PRIVATE ${CMAKE_DL_LIBS})
# The LV2 headers that come with JUCE, so that every build (cross-builds too) has them.
set_source_files_properties(${_gallivant_lv2_entry} PROPERTIES COMPILE_OPTIONS
    "-isystem;${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(_gallivant_lv2_exports "${CMAKE_BINARY_DIR}/gallivant-lv2-exports.map")
    file(WRITE "${_gallivant_lv2_exports}" "{ global: lv2_descriptor; lv2ui_descriptor; local: *; };\n")
    target_link_options(Gallivant_LV2 PRIVATE "-Wl,--version-script=${_gallivant_lv2_exports}")
    set_property(TARGET Gallivant_LV2 APPEND PROPERTY LINK_DEPENDS "${_gallivant_lv2_exports}")
endif()

add_custom_command(TARGET Gallivant_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:Gallivant_LV2>/dsp.ttl" -P "${CMAKE_CURRENT_LIST_FILE}"
    VERBATIM)
