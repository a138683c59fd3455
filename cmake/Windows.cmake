# Windows x64: the version resource for every plug-in binary, and for the
# mingw-w64 cross-build a static self-contained link and the probe host that
# runs the plug-in under wine.

enable_language(RC)

# The fields come from the plug-in's own settings so the resource and what the
# hosts are told never disagree.
get_target_property(GALLIVANT_RC_COMPANY Gallivant JUCE_COMPANY_NAME)
get_target_property(GALLIVANT_RC_PRODUCT Gallivant JUCE_PRODUCT_NAME)
set(GALLIVANT_RC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(GALLIVANT_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
configure_file("${CMAKE_SOURCE_DIR}/source/plugin/version.rc.in"
               "${CMAKE_BINARY_DIR}/generated/version.rc" @ONLY)

set(GALLIVANT_BINARY_TARGETS)
foreach(format VST3 AAX CLAP)
    if(TARGET Gallivant_${format})
        list(APPEND GALLIVANT_BINARY_TARGETS Gallivant_${format})
        target_sources(Gallivant_${format} PRIVATE "${CMAKE_BINARY_DIR}/generated/version.rc")
        # JUCE's source tree links a version resource of its own (without the
        # product version); two would collide, so only this one is linked.
        get_target_property(_links Gallivant_${format} LINK_LIBRARIES)
        if(_links AND "Gallivant_rc_lib" IN_LIST _links)
            list(REMOVE_ITEM _links Gallivant_rc_lib)
            set_property(TARGET Gallivant_${format} PROPERTY LINK_LIBRARIES ${_links})
        endif()
    endif()
endforeach()

if(NOT MINGW)
    return()
endif()

# Debian's JUCE uses the system's zlib, libjpeg and libpng instead of its own
# copies, of which there are no Windows builds here; JUCE's source tree
# compiles its own.
if(NOT GALLIVANT_JUCE_FROM_SOURCE)
    message(FATAL_ERROR "The Windows cross-build needs a JUCE source tree (GALLIVANT_JUCE_SOURCE, JUCE 7.0.9); "
                        "scripts/build-windows.sh sets it.")
endif()

# GCC for Win64 may spill AVX registers with aligned moves to stack slots that
# Windows only aligns to 16 bytes; unaligned moves cost nothing and cannot fault.
target_compile_options(gallivant_dsp PRIVATE -Wa,-muse-unaligned-vector-move)

foreach(target IN LISTS GALLIVANT_BINARY_TARGETS)
    # Only Windows' own DLLs may be needed at load time; -s strips the binary.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release,MinSizeRel>:-s>)
endforeach()

add_subdirectory("${CMAKE_SOURCE_DIR}/tools/vst3probe" "${CMAKE_BINARY_DIR}/tools/vst3probe")
# The AAX host beside it when the AAX is built (it reads GALLIVANT_AAX_SDK).
if(TARGET Gallivant_AAX)
    add_subdirectory("${CMAKE_SOURCE_DIR}/tools/aaxhost" "${CMAKE_BINARY_DIR}/tools/aaxhost")
endif()
