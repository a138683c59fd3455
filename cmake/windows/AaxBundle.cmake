# The AAX of the mingw-w64 cross-build (cmake/Plugin.cmake): its export list,
# and the bundle's folder icon as JUCE makes it on Windows (Plugin.ico and
# desktop.ini beside Contents), without JUCE's attrib step, which only Windows
# can run; the installer marks the two as system files instead.

target_sources(Gallivant_AAX PRIVATE "${CMAKE_CURRENT_LIST_DIR}/aax-exports.def")

file(WRITE "${CMAKE_BINARY_DIR}/generated/aax-desktop.ini"
     "[.ShellClassInfo]\nIconResource=Plugin.ico,0\nIconFile=Plugin.ico\nIconIndex=0\n")
add_custom_command(TARGET Gallivant_AAX POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy "${GALLIVANT_AAX_SDK}/Utilities/PlugIn.ico"
            "$<TARGET_FILE_DIR:Gallivant_AAX>/../../Plugin.ico"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_BINARY_DIR}/generated/aax-desktop.ini"
            "$<TARGET_FILE_DIR:Gallivant_AAX>/../../desktop.ini"
    VERBATIM)
