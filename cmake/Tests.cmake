# gallivant_add_test(NAME SOURCES... [JUCE] [LABELS label])
# One label per test program: discovered tests cannot take a list-valued property.
# Tests that use JUCE link the plug-in's shared-code target and take its
# include directories and definitions; JUCE-free tests link only the DSP core.
find_package(GTest REQUIRED)
include(GoogleTest)

function(gallivant_use_shared_code target)
    target_link_libraries(${target} PRIVATE Gallivant gallivant_dsp)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Gallivant,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Gallivant,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()

function(gallivant_add_test name)
    cmake_parse_arguments(ARG "JUCE" "LABELS" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main gallivant_dsp)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/source" "${CMAKE_SOURCE_DIR}/tests")
    target_compile_options(${name} PRIVATE -ffp-contract=off)
    if(ARG_JUCE)
        gallivant_use_shared_code(${name})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${ARG_LABELS}"
        ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()
