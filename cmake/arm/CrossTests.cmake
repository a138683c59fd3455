# Linux cross-builds (aarch64): the tests that need neither x86 nor a desktop are
# built for the target and run under the emulator the toolchain file names. The
# probe hosts are built too, for the comparisons driven from the native tree.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "No emulator for ${CMAKE_SYSTEM_PROCESSOR}: the tests are not built")
    return()
endif()

enable_testing()
include("${CMAKE_SOURCE_DIR}/cmake/Tests.cmake")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-home")
foreach(area reference engine arm host)
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/${area}" "${CMAKE_BINARY_DIR}/tests/${area}")
endforeach()
add_subdirectory("${CMAKE_SOURCE_DIR}/tools/vst3probe" "${CMAKE_BINARY_DIR}/tools/vst3probe")
# And the CLAP host, for the CLAP's comparison with the VST3 (when the CLAP module is given).
add_subdirectory("${CMAKE_SOURCE_DIR}/tools/claphost" "${CMAKE_BINARY_DIR}/tools/claphost")
