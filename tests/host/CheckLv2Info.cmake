# Runs lilv's lv2ls and lv2info on the built bundle alone (LV2_PATH is its
# folder) and checks that the plug-in is found under its URI and described as
# built. Usage: cmake -DBUNDLE=<.lv2 folder> -DURI=<plug-in URI> -P CheckLv2Info.cmake
find_program(LV2LS lv2ls)
find_program(LV2INFO lv2info)
if(NOT LV2LS OR NOT LV2INFO)
    message(FATAL_ERROR "lv2ls and lv2info are missing: install lilv-utils (scripts/deps.sh)")
endif()
if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "${BUNDLE} is not built")
endif()

get_filename_component(folder "${BUNDLE}" DIRECTORY)
set(ENV{LV2_PATH} "${folder}")

set(failures "")
function(fail text)
    set(failures "${failures}  ${text}\n" PARENT_SCOPE)
endfunction()
# Fails unless the text in variable `var` matches `regex`.
function(expect_match var regex)
    if(NOT "${${var}}" MATCHES "${regex}")
        set(failures "${failures}  ${var} does not match '${regex}'\n" PARENT_SCOPE)
    endif()
endfunction()

execute_process(COMMAND "${LV2LS}" RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE errors)
string(STRIP "${listed}" listed)
if(NOT rc EQUAL 0 OR NOT errors STREQUAL "")
    fail("lv2ls failed (${rc}): ${errors}")
endif()
if(NOT listed STREQUAL URI)
    fail("lv2ls lists '${listed}' instead of exactly ${URI}")
endif()

execute_process(COMMAND "${LV2INFO}" "${URI}" RESULT_VARIABLE rc OUTPUT_VARIABLE info ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR NOT errors STREQUAL "")
    fail("lv2info failed (${rc}): ${errors}")
endif()
expect_match(info "Name: +Gallivant v2\n")
expect_match(info "Class: +Plugin\n")
expect_match(info "Author: +Quillwort\n")
expect_match(info "Author Homepage: +https://quillwort.audio\n")
expect_match(info "Has latency: +yes")
expect_match(info "Extension Data: +http://lv2plug.in/ns/ext/state#interface")
# lv2info lists a port's types in the order the bundle gives them, which JUCE releases differ in.
string(REGEX MATCHALL "lv2core#(AudioPort\n[^\n]*lv2core#InputPort|InputPort\n[^\n]*lv2core#AudioPort)" audio_in "${info}")
string(REGEX MATCHALL "lv2core#(AudioPort\n[^\n]*lv2core#OutputPort|OutputPort\n[^\n]*lv2core#AudioPort)" audio_out "${info}")
list(LENGTH audio_in inputs)
list(LENGTH audio_out outputs)
if(NOT inputs EQUAL 2 OR NOT outputs EQUAL 2)
    fail("expected 2 audio inputs and 2 outputs, found ${inputs} and ${outputs}")
endif()

# The version a host reads: lv2:minorVersion and microVersion, and the release.
file(READ "${BUNDLE}/dsp.ttl" ttl)
expect_match(ttl "lv2:minorVersion 0 ;")
expect_match(ttl "lv2:microVersion 4 ;")
expect_match(ttl "doap:revision \"2\\.0\\.4\"")

if(failures)
    message(FATAL_ERROR "LV2 bundle ${BUNDLE}:\n${failures}lv2info said:\n${info}")
endif()
message(STATUS "lv2ls and lv2info find ${URI} in ${BUNDLE}")
