# Runs one validator on the built VST3 with a scratch HOME. Without the tool it prints the line
# the test's skip expression matches, with how to get it; otherwise the tool's own verdict.
if(NOT TOOL_PATH OR NOT EXISTS "${TOOL_PATH}")
    message("SKIPPED: no ${TOOL} found; ${HINT}")
    return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
set(ENV{HOME} "${WORK}/home")

if(TOOL STREQUAL "validator")
    set(_command "${TOOL_PATH}" -e "${BUNDLE}")
else()
    find_program(_xvfb xvfb-run)
    set(_command "${TOOL_PATH}" --strictness-level 10 --output-dir "${WORK}" --validate "${BUNDLE}")
    # The editor tests need a display; use the one we run under, or start a virtual one.
    if(NOT DEFINED ENV{DISPLAY} AND _xvfb)
        set(_command "${_xvfb}" -a -s "-screen 0 1280x1024x24" ${_command})
    endif()
endif()

execute_process(COMMAND ${_command} RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
message("${_output}")
if(TOOL STREQUAL "validator")
    # The summary line reads "Result: N tests passed, M tests failed".
    string(REGEX MATCH "([0-9]+) tests failed" _failed "${_output}")
    if(NOT _result EQUAL 0 OR NOT _failed OR NOT CMAKE_MATCH_1 EQUAL 0)
        message(FATAL_ERROR "validator reported failures (exit ${_result}, ${_failed})")
    endif()
elseif(NOT _result EQUAL 0 OR _output MATCHES "FAILED")
    message(FATAL_ERROR "pluginval reported failures (exit ${_result})")
endif()
