// Banded extension throughput (million band cells per second, one thread) as
// the nucleotide aligner calls it: band 64, gap costs 5 + 2k, match 2,
// mismatch -3, N -1, z-drop 40, with and without the path, on seeded pairs
// of 95% and 80% identity that run to the end or stop at the z-drop. Also
// checks that the vector kernel and the scalar reference agree on them.
//
// usage: build/bench/banded_extension_bench [pairs] [length]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BandedExtension.h"

namespace {
typedef std::vector<uint8_t> Codes;

Codes mutated(std::mt19937 &rng, const Codes &s, double sub, double indel) {
    std::uniform_real_distribution<double> u(0, 1);
    Codes out;
    for (uint8_t c : s) {
        const double r = u(rng);
        if (r < indel / 2) continue;
        if (r < indel) out.push_back((uint8_t)(rng() % 4));
        out.push_back(u(rng) < sub ? (uint8_t)((c + 1 + rng() % 3) % 4) : c);
    }
    return out;
}

struct Pair {
    Codes query, target;
};

double run(const std::vector<Pair> &pairs, const std::vector<int8_t> &mat, int flag, bool reference, long &cells,
           long &check) {
    const auto t0 = std::chrono::steady_clock::now();
    cells = 0;
    check = 0;
    for (const Pair &p : pairs) {
        ksw_extz_t ez;
        auto fn = reference ? ksw_extz2_reference : ksw_extz2_sse;
        fn(nullptr, (int)p.query.size(), p.query.data(), (int)p.target.size(), p.target.data(), 5, mat.data(), 5, 2, 64,
           40, flag, &ez);
        // rows scored up to the best cell, or the whole target when it ran to the end
        cells += (long)(ez.zdropped ? ez.max_t + 1 : (long)p.target.size()) * 129;
        check += ez.max + ez.max_q + ez.n_cigar;
        free(ez.cigar);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
} // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 400;
    const int length = argc > 2 ? atoi(argv[2]) : 3000;
    std::vector<int8_t> mat(25);
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            mat[a * 5 + b] = (int8_t)((a == 4 || b == 4) ? -1 : (a == b ? 2 : -3));
    std::mt19937 rng(65);
    std::vector<Pair> pairs;
    for (int k = 0; k < count; ++k) {
        Codes q(length);
        for (auto &c : q)
            c = (uint8_t)(rng() % 4);
        pairs.push_back({q, mutated(rng, q, k % 4 == 3 ? 0.2 : 0.05, 0.01)});
    }
    std::printf("%d pairs of %d nt, band 64\n", count, length);
    for (int flag : {0x40, 0x41}) {
        long cells, check, refCells, refCheck;
        const double s = run(pairs, mat, flag, false, cells, check);
        const double r = run(pairs, mat, flag, true, refCells, refCheck);
        std::printf("%-10s kernel %8.1f Mcells/s  reference %8.1f Mcells/s  %s\n", flag & 1 ? "score" : "path",
                    cells / s / 1e6, refCells / r / 1e6, check == refCheck ? "same results" : "RESULTS DIFFER");
    }
    return 0;
}
