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

    # A control input port for each parameter, in the order the wrapper lists
    # them (source/plugin/lv2/Lv2Entry.h numbers them from 9, after its own).
    string(FIND "${_ttl}" "\t\tlv2:index 8 ;\n" _last_wrapper_port)
    string(FIND "${_ttl}" "\t\tlv2:index 9 ;\n" _first_control_port)
    set(_ports_end "\t] ;\n\topts:supportedOption")
    string(FIND "${_ttl}" "${_ports_end}" _at_ports_end)
    if(_first_control_port LESS 0)
        if(_last_wrapper_port LESS 0 OR _at_ports_end LESS 0)
            message(FATAL_ERROR "${TTL} does not list the wrapper's nine ports as this script expects; the LV2 entry needs a look")
        endif()
        # The description's blocks, as a list (its semicolons stood in for first).
        string(REPLACE ";" "<semicolon>" _blocks "${_ttl}")
        string(REPLACE "\n\n" ";" _blocks "${_blocks}")
        set(_parameters "")
        foreach(_block IN LISTS _blocks)
            if(_block MATCHES "^plug:[A-Za-z0-9_]+\n\ta lv2:Parameter ")
                list(APPEND _parameters "${_block}")
            endif()
        endforeach()
        set(_ports "")
        set(_index 9)
        foreach(_parameter IN LISTS _parameters)
            string(REGEX MATCH "^plug:([A-Za-z0-9_]+)" _ "${_parameter}")
            set(_symbol "${CMAKE_MATCH_1}")
            string(REGEX MATCH "rdfs:label (\"[^\"]*\")" _ "${_parameter}")
            set(_name "${CMAKE_MATCH_1}")
            set(_range "")
            foreach(_bound default minimum maximum)
                string(REGEX MATCH "lv2:${_bound} ([-0-9.e]+)" _ "${_parameter}")
                string(APPEND _range "\t\tlv2:${_bound} ${CMAKE_MATCH_1} ;\n")
            endforeach()
            set(_choices "")
            if(_parameter MATCHES "lv2:enumeration")
                # The wrapper writes the choices' values normalised; the port takes their index.
                string(REGEX MATCHALL "rdfs:label \"[^\"]*\" <semicolon>\n\t\trdf:value" _labels "${_parameter}")
                set(_points "")
                set(_choice 0)
                foreach(_label IN LISTS _labels)
                    string(REGEX MATCH "\"[^\"]*\"" _text "${_label}")
                    list(APPEND _points "[\n\t\t\trdfs:label ${_text} ;\n\t\t\trdf:value ${_choice}\n\t\t]")
                    math(EXPR _choice "${_choice} + 1")
                endforeach()
                list(JOIN _points " , " _points)
                set(_choices "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ${_points} ;\n")
            endif()
            string(APPEND _ports "\t] , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index ${_index} ;\n"
                "\t\tlv2:symbol \"${_symbol}\" ;\n\t\tlv2:name ${_name} ;\n${_range}${_choices}")
            math(EXPR _index "${_index} + 1")
        endforeach()
        if(_index EQUAL 9)
            message(FATAL_ERROR "${TTL} lists no parameters; the LV2 entry needs a look")
        endif()
        string(REPLACE "${_ports_end}" "${_ports}${_ports_end}" _ttl "${_ttl}")
    endif()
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
    "${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2Ui.cpp"
    "${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2GtkUi.cpp")
target_sources(Gallivant_LV2 PRIVATE ${_gallivant_lv2_entry})
target_link_libraries(Gallivant_LV2 PRIVATE ${CMAKE_DL_LIBS})
# The LV2 headers that come with JUCE, so that every build (cross-builds too) has them.
set_source_files_properties(${_gallivant_lv2_entry} PROPERTIES COMPILE_OPTIONS
    "-isystem;${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")
# The entry's one door to the processor, built with the framework like the rest of the plug-in.
target_sources(Gallivant_LV2 PRIVATE "${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2Parameters.cpp")
set_source_files_properties("${CMAKE_SOURCE_DIR}/source/plugin/lv2/Lv2Parameters.cpp" PROPERTIES COMPILE_OPTIONS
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
