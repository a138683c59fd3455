#pragma once

// GALLIVANT_NONBLOCKING marks a function that must not allocate, lock or make
// system calls. It takes effect only in a build with clang's realtime sanitizer
// (-fsanitize=realtime), which then aborts on any such call made while the
// function runs; every other build sees nothing.
#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define GALLIVANT_NONBLOCKING [[clang::nonblocking]]
  #define GALLIVANT_NONBLOCKING_CHECKED 1
 #endif
#endif

#ifndef GALLIVANT_NONBLOCKING
 #define GALLIVANT_NONBLOCKING
 #define GALLIVANT_NONBLOCKING_CHECKED 0
#endif
