# Turns each state blob in STATES into a VST3 preset file in OUT: the probe host
# loads the built VST3 (PLUGIN), hands it the state and writes what it then holds.
#   cmake -DPROBE=<vst3probe> -DPLUGIN=<.vst3> -DSTATES=<folder> -DOUT=<folder> -P MakeVst3Presets.cmake
file(GLOB states "${STATES}/*.state")
if(NOT states)
    message(FATAL_ERROR "no states in ${STATES}")
endif()
file(MAKE_DIRECTORY "${OUT}")
foreach(state IN LISTS states)
    get_filename_component(name "${state}" NAME_WE)
    execute_process(COMMAND "${PROBE}" "${PLUGIN}" --state-in "${state}" --preset-out "${OUT}/${name}.vstpreset"
        RESULT_VARIABLE rc ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "vst3probe could not write the preset ${name}: ${errors}")
    endif()
endforeach()
