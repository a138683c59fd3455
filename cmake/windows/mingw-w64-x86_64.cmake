# Cross-compiling for Windows x64 with Debian's mingw-w64 (posix threads flavour,
# needed for std::thread / std::mutex in JUCE).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_gallivant_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_gallivant_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_gallivant_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  ${_gallivant_mingw}-windres)
set(CMAKE_AR           /usr/bin/${_gallivant_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${_gallivant_mingw}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP        /usr/bin/${_gallivant_mingw}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP      /usr/bin/${_gallivant_mingw}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_gallivant_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tools that must run on the build machine (juceaide, the Linux probe) are not
# cross-built; wine runs test executables when CTest needs to.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS /usr/lib/wine/wine64)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
