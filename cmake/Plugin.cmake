# The plug-in: JUCE's shared-code target (Gallivant) that every format links,
# and gallivant_shared_code, through which the tests, tools and fuzzers link it.

set(GALLIVANT_WEBSITE "https://quillwort.audio")
set(GALLIVANT_LV2_URI "${GALLIVANT_WEBSITE}/plugins/gallivant2")

if(WIN32)
    set(GALLIVANT_FORMATS VST3)
    if(GALLIVANT_AAX_SDK)
        list(APPEND GALLIVANT_FORMATS AAX)
    endif()
else()
    set(GALLIVANT_FORMATS VST3 LV2 Standalone)
endif()

if(MINGW AND GALLIVANT_AAX_SDK)
    # JUCE offers AAX only to compilers other than GCC, though its wrapper and
    # the SDK's library build with mingw-w64 once the SDK knows the platform
    # (cmake/AAX.cmake). The compiler's name is hidden from that one check.
    set(_gallivant_compiler_id "${CMAKE_CXX_COMPILER_ID}")
    set(CMAKE_CXX_COMPILER_ID "GNU-mingw-w64")
    # JUCE marks the bundle's desktop.ini and folder as system files with the
    # Windows command attrib, which a cross-build cannot run: the bundle's
    # icon is added below and the installer sets the attributes.
    set_target_properties(juce_aax_sdk PROPERTIES INTERFACE_JUCE_AAX_DEFAULT_ICON "")
endif()

juce_add_plugin(Gallivant
    PLUGIN_NAME "Gallivant v2"
    PRODUCT_NAME "QuillwortGallivant2"
    DESCRIPTION "Gallivant v2"
    COMPANY_NAME "Quillwort"
    COMPANY_WEBSITE "${GALLIVANT_WEBSITE}"
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE QWLT
    PLUGIN_CODE gal2
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Distortion
    AAX_IDENTIFIER audio.quillwort.gallivant2
    AAX_CATEGORY ePlugInCategory_Effect
    LV2URI "${GALLIVANT_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${GALLIVANT_FORMATS}
    ${GALLIVANT_JUCE_PLUGIN_OPTIONS})

if(DEFINED _gallivant_compiler_id)
    set(CMAKE_CXX_COMPILER_ID "${_gallivant_compiler_id}")
    include(cmake/windows/AaxBundle.cmake)
endif()

file(GLOB_RECURSE GALLIVANT_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/parameters/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/state/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/plugin/*.cpp")
list(FILTER GALLIVANT_SOURCES EXCLUDE REGEX "/source/engine/dsp/")
list(FILTER GALLIVANT_SOURCES EXCLUDE REGEX "/source/plugin/clap/") # the CLAP's entry (cmake/Clap.cmake)
list(FILTER GALLIVANT_SOURCES EXCLUDE REGEX "/source/plugin/lv2/") # the LV2's entry (cmake/Lv2.cmake)
target_sources(Gallivant PRIVATE ${GALLIVANT_SOURCES})
target_include_directories(Gallivant PUBLIC "${CMAKE_SOURCE_DIR}/source")

if(EXISTS "${CMAKE_SOURCE_DIR}/resources/CMakeLists.txt")
    add_subdirectory(resources)
endif()

if(NOT GALLIVANT_JUCE_FROM_SOURCE)
    # Debian's JUCE replaces the LV2URI argument with the bare name, which LV2
    # hosts refuse as a relative URI; upstream JUCE takes the argument as given.
    target_compile_definitions(Gallivant PUBLIC "JucePlugin_LV2URI=\"${GALLIVANT_LV2_URI}\"")
endif()

target_compile_definitions(Gallivant
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_MODAL_LOOPS_PERMITTED=0)

target_link_libraries(Gallivant
    PRIVATE
        gallivant_dsp
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_gui_extra
    PUBLIC
        gallivant_compile_options
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# For programs that run the plug-in's code outside a plug-in format. The JUCE
# modules are already compiled into Gallivant, so they take only the headers and
# definitions it was compiled with (as JUCE's own format wrappers do), not the
# modules again.
add_library(gallivant_shared_code INTERFACE)
target_link_libraries(gallivant_shared_code INTERFACE Gallivant gallivant_dsp)
target_include_directories(gallivant_shared_code INTERFACE $<TARGET_PROPERTY:Gallivant,INCLUDE_DIRECTORIES>)
target_compile_definitions(gallivant_shared_code INTERFACE $<TARGET_PROPERTY:Gallivant,COMPILE_DEFINITIONS>)

include("${CMAKE_SOURCE_DIR}/cmake/Lv2.cmake")
