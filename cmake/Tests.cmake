# gallivant_add_test(NAME [JUCE] SOURCES... LABELS label)
# One label per test program: discovered tests cannot take a list-valued property.
# Tests that use JUCE link the plug-in's shared code; JUCE-free tests link only
# the DSP core. Every test runs with a HOME of its own.
find_package(GTest REQUIRED)
include(GoogleTest)

function(gallivant_add_test name)
    cmake_parse_arguments(ARG "JUCE" "LABELS" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    if(ARG_JUCE)
        target_link_libraries(${name} PRIVATE gallivant_shared_code)
    else()
        target_link_libraries(${name} PRIVATE gallivant_dsp gallivant_warnings)
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${ARG_LABELS}"
        ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()
