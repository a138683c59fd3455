#pragma once

// CPU time of the calling thread: other processes on a shared machine do not count against it.

#include <ctime>

namespace quillwort::bench
{
inline double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + 1.0e-9 * static_cast<double> (ts.tv_nsec);
}
} // namespace quillwort::bench
