# Cross-compiling for Linux aarch64 with Debian's cross compiler and the arm64
# -dev packages installed through multiarch (scripts/deps-arm.sh), on an
# upstream JUCE source tree (GALLIVANT_JUCE_SOURCE); JUCE builds its juceaide
# for the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_gallivant_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER   ${_gallivant_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_gallivant_triple}-g++)
set(CMAKE_AR      /usr/bin/${_gallivant_triple}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB  /usr/bin/${_gallivant_triple}-gcc-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP   /usr/bin/${_gallivant_triple}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP /usr/bin/${_gallivant_triple}-objdump CACHE FILEPATH "")

# Multiarch: the arm64 libraries sit in /usr/lib/aarch64-linux-gnu beside the
# build machine's, sharing /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE ${_gallivant_triple})
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${_gallivant_triple}/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# Test programs run under user-mode emulation. No -L: the arm64 loader and C
# library installed through multiarch are found at their usual places, while
# the cross toolchain's own copies under /usr/aarch64-linux-gnu would mix with
# them and hang every new thread or fork.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(GALLIVANT_QEMU_AARCH64 qemu-aarch64)
    if(GALLIVANT_QEMU_AARCH64)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${GALLIVANT_QEMU_AARCH64}")
    endif()
endif()
