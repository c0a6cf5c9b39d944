// Generates a random similarity graph as databases for the clust benchmark:
// N sequences (entries "A\n") and a prefilter result in which every sequence
// lists itself and D - 1 random others (seeded), N * D links in all.
// Usage: bench_clustgraph OUTDIR N D [seed]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <omp.h>

#include "DBWriter.h"
#include "Dbtype.h"
#include "Itoa.h"

namespace {

void appendNumber(std::string &out, unsigned int value) {
    char number[16];
    char *end = Itoa::u32toa_sse2(value, number);
    out.append(number, end - number - 1);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s OUTDIR N D [seed]\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    const unsigned int n = static_cast<unsigned int>(std::strtoul(argv[2], nullptr, 10));
    const unsigned int d = static_cast<unsigned int>(std::strtoul(argv[3], nullptr, 10));
    const unsigned long seed = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1;
    const int threads = omp_get_max_threads();
    const std::string seqDb = dir + "/seq", resultDb = dir + "/graph";
    DBWriter sequences(seqDb.c_str(), (seqDb + ".index").c_str(), threads, 0, Dbtype::Aminoacid);
    DBWriter results(resultDb.c_str(), (resultDb + ".index").c_str(), threads, 0, Dbtype::Prefilter);
    sequences.open();
    results.open();
#pragma omp parallel
    {
        const unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        std::string entry;
        std::mt19937_64 rng;
#pragma omp for schedule(static, 10000)
        for (unsigned int i = 0; i < n; i++) {
            rng.seed(seed * 1000003ull + i);
            sequences.writeData("A\n", 2, i, thread);
            entry.clear();
            appendNumber(entry, i);
            entry.append("\t0\t0\n");
            for (unsigned int k = 1; k < d; k++) {
                appendNumber(entry, static_cast<unsigned int>(rng() % n));
                entry.append("\t");
                appendNumber(entry, static_cast<unsigned int>(1 + rng() % 100));
                entry.append("\t0\n");
            }
            results.writeData(entry.data(), entry.size(), i, thread);
        }
    }
    sequences.close(true, true);
    results.close(true, true);
    return 0;
}
