# Compile options of the project's own code, each written once here and given
# only to the compilers that take it. Targets link these interface libraries.

# Results must not depend on whether the compiler fuses a multiply and an add:
# every CPU path and every platform has to give the same samples.
add_library(gallivant_compile_options INTERFACE)
if(MSVC AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang-cl contracts like clang unless told otherwise.
    target_compile_options(gallivant_compile_options INTERFACE
        $<$<COMPILE_LANGUAGE:C,CXX>:/clang:-ffp-contract=off>)
elseif(MSVC)
    # /fp:precise keeps multiplies and adds apart only from Visual Studio 2022 (19.30) on;
    # earlier compilers contracted under it.
    if(MSVC_VERSION LESS 1930)
        message(FATAL_ERROR "MSVC ${CMAKE_CXX_COMPILER_VERSION} fuses multiply-adds under /fp:precise; "
                            "use Visual Studio 2022 or later.")
    endif()
    target_compile_options(gallivant_compile_options INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:/fp:precise>)
else()
    target_compile_options(gallivant_compile_options INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-ffp-contract=off>)
endif()

# Warnings for code that does not use JUCE (the DSP core, the reference model,
# the benchmarks, the JUCE-free tests). Code that uses JUCE takes JUCE's
# recommended set through the shared code instead.
add_library(gallivant_warnings INTERFACE)
if(MSVC)
    target_compile_options(gallivant_warnings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:/W4>)
else()
    target_compile_options(gallivant_warnings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>)
endif()

# Debian's JUCE 7.0.5 headers hold a constructor template (AudioPluginInstance)
# that recent clang rejects when it checks template bodies before use; parsing
# them only when instantiated lets them be. clang-cl already works that way.
# The engine holds no JUCE header and opts out (GALLIVANT_ENGINE_PARSING): with it, clang would
# parse the AVX2 unit's templates after that file's instruction-set region has closed.
set(GALLIVANT_ENGINE_PARSING "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT MSVC)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fdelayed-template-parsing>)
    set(GALLIVANT_ENGINE_PARSING -fno-delayed-template-parsing)
endif()
