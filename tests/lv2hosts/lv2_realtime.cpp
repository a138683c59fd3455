// gallivant-lv2-realtime: runs the built LV2 through lilv while its control
// ports move, and counts the heap calls made on the thread inside run(). This
// program's malloc family stands in front of the C library's for the whole
// process, the plug-in's library included.
//
// Each pass keeps one block length, as hosts mostly do: 512 frames, and 16,384
// (longer than the entry prepares for, so each run is two slices). JUCE's LV2
// wrapper reallocates its audio buffer whenever a block is longer than the one
// before (its AudioBuffer::setSize keeps content and only avoids reallocating
// when shrinking), which is the framework's and not what this checks.
//   gallivant-lv2-realtime BUNDLE URI
// Prints "no heap calls in N runs" or what it found, one line a run.
#include "hostpresets/Lv2Host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
thread_local long heapCalls = 0;

void counted()
{
    if (counting)
        ++heapCalls;
}
} // namespace

extern "C"
{
void* malloc (size_t size) { counted(); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { counted(); return __libc_calloc (count, size); }
void* realloc (void* pointer, size_t size) { counted(); return __libc_realloc (pointer, size); }
void free (void* pointer) { counted(); __libc_free (pointer); }
void* aligned_alloc (size_t alignment, size_t size) { counted(); return __libc_memalign (alignment, size); }
void* memalign (size_t alignment, size_t size) { counted(); return __libc_memalign (alignment, size); }
int posix_memalign (void** out, size_t alignment, size_t size)
{
    counted();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE URI\n", argv[0]);
        return 2;
    }

    // Audacity's offer: a maximum far above what the entry prepares for, so long runs are sliced.
    hostpresets::HostOffer offer = hostpresets::HostOffer::boundedBlocks (4096);
    offer.options = { hostpresets::intOption ("http://lv2plug.in/ns/ext/buf-size#maxBlockLength", 1048576) };
    hostpresets::Lv2Host host ({ argv[1] });
    const auto* plugin = host.findPlugin (argv[2]);
    if (plugin == nullptr || ! host.instantiate (*plugin, 48000.0, offer))
    {
        std::fprintf (stderr, "no instance\n");
        return 2;
    }

    std::vector<float> left (16384), right (16384);
    const char* const moved[] = { "Gain", "Type", "Spectrum", "Threshold", "DryWet", "StereoTilt" };
    int runs = 0;
    bool clean = true;
    for (const uint32_t frames : { 512u, 16384u })
        for (int round = 0; round < 12; ++round)
        {
            // Every port moves in a pass's first run, then now and then, some every block.
            for (int i = 0; i < 6; ++i)
                if (round == 0 || (round + i) % (i + 1) == 0)
                    host.setControl (moved[i], i == 1 ? static_cast<float> (round % 15)
                                                      : (i == 2 ? 200.0f + 700.0f * static_cast<float> (round) : 0.5f * static_cast<float> (round)));
            for (uint32_t n = 0; n < frames; ++n)
                left[n] = right[n] = 0.5f * std::sin (0.05f * static_cast<float> (n + static_cast<uint32_t> (round) * 997u));

            // A pass's first two runs may set things up: JUCE 7.0.11's parameter listener
            // lists allocate the first time they notify, and its wrapper once more in its
            // second run.
            heapCalls = 0;
            counting = round > 1;
            host.run (left.data(), right.data(), frames);
            counting = false;
            if (round <= 1)
                continue;
            ++runs;
            if (heapCalls != 0)
            {
                std::printf ("run %d of %u frames: %ld heap calls\n", round, frames, heapCalls);
                clean = false;
            }
        }
    if (clean)
        std::printf ("no heap calls in %d runs\n", runs);
    return clean ? 0 : 1;
}
