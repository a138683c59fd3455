# gallivant_add_test(NAME [JUCE] SOURCES... LABELS label [FILTER gtest-filter])
# One label per test program: discovered tests cannot take a list-valued property.
# Tests that use JUCE link the plug-in's shared code; JUCE-free tests link only
# the DSP core. Every test runs with a HOME of its own.
find_package(GTest REQUIRED)
include(GoogleTest)

function(gallivant_add_test name)
    cmake_parse_arguments(ARG "JUCE" "LABELS;FILTER" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    if(ARG_JUCE)
        target_link_libraries(${name} PRIVATE gallivant_shared_code)
    else()
        target_link_libraries(${name} PRIVATE gallivant_dsp gallivant_warnings)
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    set(filter)
    if(ARG_FILTER)
        set(filter TEST_FILTER "${ARG_FILTER}")
    endif()
    gtest_discover_tests(${name}
        ${filter}
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${ARG_LABELS}"
        ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()
