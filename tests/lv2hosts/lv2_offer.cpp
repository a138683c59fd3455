// gallivant-lv2-offer: instantiates an LV2 plug-in through lilv with exactly the
// features and options given, as another host would, and says whether the
// plug-in gave an instance.
//   gallivant-lv2-offer BUNDLE URI [--feature URI]... [--option KEY TYPE BYTES VALUE]... [--no-options]
//                       [--run FRAMES] [--max-growth-mib N]
// KEY and TYPE are full URIs; BYTES is 4 or 8 (an integer of that size, or a
// 32-bit float for atom#Float). The URID map and unmap are always offered.
// With --run, the instance runs FRAMES frames of a test signal in one call, and
// the output is compared with an instance that jalv's offer (256-frame blocks)
// gets, run in 256-frame blocks. With --max-growth-mib, the heap memory the
// instance takes (after a first instance has loaded the library) is at most N MiB.
#include "hostpresets/Lv2Host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{
// Bytes taken from the heap, whichever way malloc serves them (its arenas or mmap).
size_t heapBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void testSignal (std::vector<float>& left, std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = static_cast<double> (i) / 48000.0;
        const double level = 0.1 + 0.8 * std::fmod (t, 0.25) * 4.0;
        left[i] = static_cast<float> (level * std::sin (2.0 * M_PI * 110.0 * t));
        right[i] = static_cast<float> (level * std::sin (2.0 * M_PI * 173.0 * t + 0.5));
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE URI [--feature URI]... [--option KEY TYPE BYTES VALUE]... [--no-options] "
                              "[--run FRAMES] [--max-growth-mib N]\n", argv[0]);
        return 2;
    }

    hostpresets::HostOffer offer;
    uint32_t runFrames = 0;
    long maxGrowthMib = -1;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--feature" && i + 1 < argc)
            offer.features.push_back (argv[++i]);
        else if (arg == "--no-options")
            offer.offersOptions = false;
        else if (arg == "--run" && i + 1 < argc)
            runFrames = static_cast<uint32_t> (std::stoul (argv[++i]));
        else if (arg == "--max-growth-mib" && i + 1 < argc)
            maxGrowthMib = std::stol (argv[++i]);
        else if (arg == "--option" && i + 4 < argc)
        {
            hostpresets::OfferedOption option { argv[i + 1], argv[i + 2], {} };
            const int bytes = std::stoi (argv[i + 3]);
            const std::string value = argv[i + 4];
            i += 4;
            option.value.resize (static_cast<size_t> (bytes));
            if (bytes == 4 && option.type.find ("#Float") != std::string::npos)
            {
                const float f = std::stof (value);
                std::memcpy (option.value.data(), &f, 4);
            }
            else if (bytes == 4 || bytes == 8)
            {
                const long long n = std::stoll (value);
                std::memcpy (option.value.data(), &n, static_cast<size_t> (bytes)); // little-endian
            }
            else
            {
                std::fprintf (stderr, "an option value has 4 or 8 bytes\n");
                return 2;
            }
            offer.options.push_back (option);
        }
        else
        {
            std::fprintf (stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }

    // jalv's offer, run in its blocks: what the offer under test is compared with.
    const bool compares = runFrames > 0 || maxGrowthMib >= 0;
    hostpresets::Lv2Host reference ({ argv[1] });
    const auto* referencePlugin = reference.findPlugin (argv[2]);
    if (compares && (referencePlugin == nullptr || ! reference.instantiate (*referencePlugin, 48000.0, hostpresets::HostOffer::boundedBlocks (256))))
    {
        std::fprintf (stderr, "no instance with jalv's offer\n");
        return 2;
    }

    hostpresets::Lv2Host host ({ argv[1] });
    const auto* plugin = host.findPlugin (argv[2]);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s in %s\n", argv[2], argv[1]);
        return 2;
    }
    const size_t before = heapBytes();
    const bool instance = host.instantiate (*plugin, 48000.0, offer);
    const long growthMib = static_cast<long> ((heapBytes() - std::min (before, heapBytes())) >> 20);
    std::printf ("%s\n", instance ? "instance" : "no instance");
    if (! instance)
        return 0;

    if (maxGrowthMib >= 0)
        std::printf (growthMib <= maxGrowthMib ? "grew by at most %ld MiB\n" : "grew by %ld MiB\n",
                     growthMib <= maxGrowthMib ? maxGrowthMib : growthMib);

    if (runFrames > 0)
    {
        std::vector<float> left (runFrames), right (runFrames);
        testSignal (left, right);
        auto expectedLeft = left, expectedRight = right;
        host.run (left.data(), right.data(), runFrames);
        for (uint32_t done = 0; done < runFrames; done += 256)
            reference.run (expectedLeft.data() + done, expectedRight.data() + done, std::min<uint32_t> (256, runFrames - done));

        uint32_t different = 0;
        double peak = 0.0;
        for (uint32_t i = 0; i < runFrames; ++i)
        {
            different += (left[i] != expectedLeft[i]) + (right[i] != expectedRight[i]);
            peak = std::max (peak, static_cast<double> (std::abs (expectedLeft[i])));
        }
        if (different == 0 && peak > 0.05)
            std::printf ("%u frames in one run as in 256-frame blocks\n", runFrames);
        else
            std::printf ("%u frames in one run: %u samples differ from 256-frame blocks (peak %g)\n", runFrames, different, peak);
    }
    return 0;
}
