# Per-user install on Linux, laid out relative to the home folder:
#   cmake --install <build> --prefix "$HOME"
# puts the VST3 in ~/.vst3, the LV2 in ~/.lv2, the CLAP (when built) in
# ~/.clap, the Standalone app (as
# `gallivant`) and gallivant-render in ~/.local/bin, the factory presets in the
# folder the plug-in reads, and the licence with the documentation. The list of
# what was installed is kept beside the presets for scripts/uninstall.sh.
# Windows gets an installer instead (packaging/windows).

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Home folder to install into" FORCE)
endif()

# The renderer is a deliverable, so it is built even when the tests are not; a
# cross-build has it on a JUCE source tree, which brings its own codecs.
if(NOT TARGET gallivant-render AND (NOT CMAKE_CROSSCOMPILING OR GALLIVANT_JUCE_FROM_SOURCE))
    add_subdirectory("${CMAKE_SOURCE_DIR}/tools/render" "${CMAKE_BINARY_DIR}/tools/render")
endif()
# So are the presets for the hosts' menus, which the probe host writes.
foreach(_tool vst3probe hostpresets)
    if(NOT TARGET ${_tool} AND NOT TARGET gallivant-${_tool} AND NOT CMAKE_CROSSCOMPILING)
        add_subdirectory("${CMAKE_SOURCE_DIR}/tools/${_tool}" "${CMAKE_BINARY_DIR}/tools/${_tool}")
    endif()
endforeach()

get_target_property(_company Gallivant JUCE_COMPANY_NAME)
get_target_property(_plugin_name Gallivant JUCE_PLUGIN_NAME)
set(GALLIVANT_INSTALL_DATA_DIR ".local/share/${_company}/${_plugin_name}")
set(GALLIVANT_INSTALL_DOC_DIR ".local/share/doc/gallivant-v2")
set(GALLIVANT_INSTALL_MANIFEST "${GALLIVANT_INSTALL_DATA_DIR}/installed-files.txt")

foreach(format VST3 LV2)
    if(NOT TARGET Gallivant_${format})
        continue()
    endif()
    string(TOLOWER "${format}" _folder)
    get_target_property(_bundle Gallivant_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(_product Gallivant JUCE_PRODUCT_NAME)
    # A new bundle replaces the old one whole, so no file of an older build lingers in it.
    install(CODE "file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/.${_folder}/${_product}.${_folder}\")")
    install(DIRECTORY "${_bundle}" DESTINATION ".${_folder}" USE_SOURCE_PERMISSIONS)
endforeach()

# The factory presets where hosts look for them: an LV2 bundle of presets beside
# the plug-in's, and the VST3 presets in the per-user VST3 preset folder. A
# cross-build cannot run its plug-in to write them, so it installs those of a
# native build of the same sources (GALLIVANT_HOST_PRESETS_DIR, that build's
# HostPresets folder): the states hold the same bytes on every CPU we ship.
set(GALLIVANT_HOST_PRESETS_DIR "" CACHE PATH "A native build's HostPresets folder, for a cross-build to install")
get_target_property(_product Gallivant JUCE_PRODUCT_NAME)
set(_lv2_presets)
if(TARGET gallivant_host_presets)
    set(_lv2_presets "${GALLIVANT_LV2_PRESET_BUNDLE}")
    list(TRANSFORM GALLIVANT_VST3_PRESET_FILES PREPEND "${GALLIVANT_VST3_PRESETS_LINUX}/" OUTPUT_VARIABLE _vst3_presets)
elseif(GALLIVANT_HOST_PRESETS_DIR)
    set(_lv2_presets "${GALLIVANT_HOST_PRESETS_DIR}/LV2/${_product}Presets.lv2")
    file(GLOB _vst3_presets "${GALLIVANT_HOST_PRESETS_DIR}/VST3/linux/*.vstpreset")
    if(NOT EXISTS "${_lv2_presets}/manifest.ttl" OR NOT _vst3_presets)
        message(FATAL_ERROR "GALLIVANT_HOST_PRESETS_DIR: no host presets in ${GALLIVANT_HOST_PRESETS_DIR}")
    endif()
endif()
if(_lv2_presets)
    get_filename_component(_lv2_presets_name "${_lv2_presets}" NAME)
    install(CODE "file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/.lv2/${_lv2_presets_name}\")")
    install(DIRECTORY "${_lv2_presets}" DESTINATION .lv2)
    install(FILES ${_vst3_presets} DESTINATION ".vst3/presets/${_company}/${_plugin_name}")
endif()

# The CLAP is a single file, in the folder CLAP hosts search for the user.
if(TARGET Gallivant_CLAP)
    install(TARGETS Gallivant_CLAP LIBRARY DESTINATION .clap)
endif()

if(TARGET Gallivant_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Gallivant_Standalone>" DESTINATION .local/bin RENAME gallivant)
endif()
if(TARGET gallivant-render)
    install(TARGETS gallivant-render RUNTIME DESTINATION .local/bin)
endif()

file(GLOB _factory_presets "${CMAKE_SOURCE_DIR}/resources/presets/Factory/*.qw")
install(FILES ${_factory_presets} DESTINATION "${GALLIVANT_INSTALL_DATA_DIR}/Presets/Factory")
# Where the editor saves the user's own presets; never removed while it holds any.
install(DIRECTORY DESTINATION "${GALLIVANT_INSTALL_DATA_DIR}/Presets/User")

install(PROGRAMS "${CMAKE_SOURCE_DIR}/scripts/uninstall.sh" DESTINATION "${GALLIVANT_INSTALL_DATA_DIR}")

install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${GALLIVANT_INSTALL_DOC_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/resources/fonts/OFL.txt" DESTINATION "${GALLIVANT_INSTALL_DOC_DIR}"
        RENAME "OSP-DIN-LICENSE.txt")
# A JUCE source tree brings its own copies of the libraries Debian's JUCE takes
# from the system, so their notices go with the binaries.
if(GALLIVANT_JUCE_FROM_SOURCE)
    install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/NOTICES.txt" DESTINATION "${GALLIVANT_INSTALL_DOC_DIR}")
    set(_third_party
        "LICENSE.md|JUCE-LICENSE.md"
        "modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt|VST3-LICENSE.txt"
        "modules/juce_graphics/image_formats/pnglib/LICENSE|PNG-LICENSE"
        "modules/juce_audio_formats/codecs/flac/Flac Licence.txt|FLAC-LICENCE.txt"
        "modules/juce_audio_formats/codecs/oggvorbis/Ogg Vorbis Licence.txt|OGG-VORBIS-LICENCE.txt"
        "modules/juce_audio_formats/codecs/oggvorbis/libvorbis-1.3.7/COPYING|VORBIS-COPYING")
    foreach(_lv2 lv2 lilv serd sord sratom)
        list(APPEND _third_party "modules/juce_audio_processors/format_types/LV2_SDK/${_lv2}/COPYING|LV2-${_lv2}-COPYING")
    endforeach()
    foreach(_entry IN LISTS _third_party)
        string(REPLACE "|" ";" _entry "${_entry}")
        list(GET _entry 0 _from)
        list(GET _entry 1 _to)
        if(EXISTS "${GALLIVANT_JUCE_SOURCE}/${_from}")
            install(FILES "${GALLIVANT_JUCE_SOURCE}/${_from}" DESTINATION "${GALLIVANT_INSTALL_DOC_DIR}/third-party"
                    RENAME "${_to}")
        endif()
    endforeach()
endif()

# The manifest: every file installed now plus those of earlier installs, and the
# folders to remove when they are empty (marked with a trailing slash).
install(CODE "
set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
set(_manifest \"\${_root}/${GALLIVANT_INSTALL_MANIFEST}\")
set(_entries \${CMAKE_INSTALL_MANIFEST_FILES})
if(EXISTS \"\${_manifest}\")
    file(STRINGS \"\${_manifest}\" _earlier)
    list(APPEND _entries \${_earlier})
endif()
list(APPEND _entries \"\${_manifest}\" \"\${_root}/${GALLIVANT_INSTALL_DATA_DIR}/Presets/User/\")
list(REMOVE_DUPLICATES _entries)
list(SORT _entries)
list(JOIN _entries \"\\n\" _text)
file(WRITE \"\${_manifest}\" \"\${_text}\\n\")
message(STATUS \"Manifest: \${_manifest}\")
")
