// Runs the fixed benchmark workload a given number of blocks, for instruction counting:
//   gallivant_workload <straightforward|sse2|avx2> <curve 0..14> <steady|moving> <blocks>

#include "BenchWorkload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    using namespace quillwort;
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <straightforward|sse2|avx2> <curve 0..14> <steady|moving> <blocks>\n", argv[0]);
        return 2;
    }
    EnginePath path = EnginePath::Straightforward;
    if (std::strcmp (argv[1], "sse2") == 0)
        path = EnginePath::Sse2;
    else if (std::strcmp (argv[1], "avx2") == 0)
        path = EnginePath::Avx2;

    // atoi gives 0 for text that is no number, so such a curve runs as curve 0; a third argument
    // other than "moving" means steady.
    bench::Workload workload (path, std::atoi (argv[2]), std::strcmp (argv[3], "moving") == 0);
    // Stops when the chain uses another path than requested, so that no count is credited to the
    // wrong engine.
    if (workload.getChain().getEnginePath() != path)
    {
        std::fprintf (stderr, "%s is not available on this CPU\n", argv[1]);
        return 3;
    }
    float sum = 0.0f;
    for (int block = std::atoi (argv[4]); block > 0; --block)
        sum += workload.processBlock();
    // Printing the sum makes the blocks' output observable, so the compiler cannot drop it as
    // unused.
    std::printf ("%g\n", static_cast<double> (sum));
    return 0;
}
