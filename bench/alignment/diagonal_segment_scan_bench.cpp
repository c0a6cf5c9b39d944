// The nucleotide aligner's diagonal segment scan, single thread: the vector
// scan against the letter loop on diagonals of 10,000 letters (as a piece
// pair of the contig search gives), unrelated (most prefilter pairs) and
// 95% identical, in ns per letter; also checks that both give the same
// segments.
//
// usage: diagonal_segment_scan_bench [diagonals] [length]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DiagonalSegmentScan.h"
#include "NucleotideMatrix.h"
#include "embedded_data.h"

namespace {
double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}
} // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    const int length = argc > 2 ? atoi(argv[2]) : 10000;
    const std::string matrixText =
        std::string("nucleotide.out:") + std::string((const char *)nucleotide_out, nucleotide_out_len);
    NucleotideMatrix matrix(matrixText.c_str(), 1.0f, 0.0f);
    const DiagonalSegmentScan scan(matrix);
    std::mt19937 rng(1);
    for (double similar : {0.0, 0.95}) {
        std::vector<std::string> qs(16), ts(16);
        std::uniform_real_distribution<double> u(0, 1);
        for (size_t k = 0; k < qs.size(); ++k) {
            for (int l = 0; l < length; ++l) {
                qs[k].push_back("ACGT"[rng() % 4]);
                ts[k].push_back(u(rng) < similar ? qs[k].back() : "ACGT"[rng() % 4]);
            }
        }
        long checksum[2] = {0, 0};
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            const size_t k = (size_t)i % qs.size();
            const DiagonalSegmentScan::Segment s = scan.scanLetters(qs[k].data(), ts[k].data(), length);
            checksum[0] += s.best + s.start + s.end + s.drop;
        }
        const double letterLoop = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            const size_t k = (size_t)i % qs.size();
            const DiagonalSegmentScan::Segment s = scan.scan(qs[k].data(), ts[k].data(), length);
            checksum[1] += s.best + s.start + s.end + s.drop;
        }
        const double vector = seconds(t0);
        const double letters = (double)count * length;
        printf("%-10s letter loop %6.3f ns/letter, vector scan %6.3f ns/letter: %.2fx%s\n",
               similar > 0 ? "95% ident" : "unrelated", 1e9 * letterLoop / letters, 1e9 * vector / letters,
               letterLoop / vector, checksum[0] == checksum[1] ? "" : "  SEGMENTS DIFFER");
    }
    return 0;
}
