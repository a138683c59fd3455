// gallivant-lv2-offer: instantiates an LV2 plug-in through lilv with exactly the
// features and options given, as another host would, and says whether the
// plug-in gave an instance.
//   gallivant-lv2-offer BUNDLE URI [--feature URI]... [--option KEY TYPE BYTES VALUE]... [--no-options]
// KEY and TYPE are full URIs; BYTES is 4 or 8 (an integer of that size, or a
// 32-bit float for atom#Float). The URID map and unmap are always offered.
#include "hostpresets/Lv2Host.h"

#include <cstdio>
#include <cstring>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE URI [--feature URI]... [--option KEY TYPE BYTES VALUE]... [--no-options]\n", argv[0]);
        return 2;
    }

    hostpresets::HostOffer offer;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--feature" && i + 1 < argc)
            offer.features.push_back (argv[++i]);
        else if (arg == "--no-options")
            offer.offersOptions = false;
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

    hostpresets::Lv2Host host ({ argv[1] });
    const auto* plugin = host.findPlugin (argv[2]);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s in %s\n", argv[2], argv[1]);
        return 2;
    }
    std::printf ("%s\n", host.instantiate (*plugin, 48000.0, offer) ? "instance" : "no instance");
    return 0;
}
