// Cell updates per second of the gapless filter kernels, per kernel family
// (approach x score pair x tiling), for query lengths 64 to 4096 against the
// SCOPe domains: GCUPS = database residues x query length / 10^9 / seconds
// of the launch. Built twice: against the CPU emulation (bench/
// gapless_kernels_bench, host throughput of the emulated kernels) and, in a
// CUDA build, against the nvcc kernels (bench/gapless_kernels_bench_gpu,
// which runs the emulated binary instead when it finds no GPU). The first
// line says which was measured.
// usage: gapless_kernels_bench[_gpu] [SCOPe FASTA] [max subjects]
//   max subjects: 0 = all (default on a GPU, 300 for the emulation)
#include "../../tests/unit/libpendra/GaplessTestUtil.h"
#include "KernelBenchDevice.h"

#include <cstdio>
#include <string>

using namespace gaplesstest;

namespace {

// The tile that covers q with the fewest positions to spare (single tile),
// or tiles of 512 positions (multi tile).
Kernel configFor(bool kernelParamZero, bool half, bool multiTile, int q) {
    if (multiTile) {
        return {kernelParamZero, half, true, 16, 16, false};
    }
    for (int g : {4, 8, 16}) {
        for (int r = 4; r <= 64; r += 4) {
            if (trelvik::gaplessTileSize(g, r) >= q) {
                return {kernelParamZero, half, false, g, r, false};
            }
        }
    }
    return {kernelParamZero, half, false, 0, 0, false};
}

} // namespace

int main(int argc, char **argv) {
    const std::string fasta = argc > 1 ? argv[1] : "/work/shared/data/bench/scope40/astral-40-2.07.fa";
    const bool gpu = kernelbench::onGpu(argv);
    size_t maxSubjects = gpu ? 0 : 300;
    if (argc > 2) {
        maxSubjects = std::stoul(argv[2]);
    }
    std::vector<std::string> seqs = readFasta(fasta);
    if (maxSubjects > 0 && seqs.size() > maxSubjects) {
        seqs.resize(maxSubjects);
    }
    std::vector<Codes> subjects;
    size_t residues = 0;
    for (const std::string &s : seqs) {
        subjects.push_back(encode(s));
        residues += s.size();
    }
    // The engine's databases are sorted by length.
    std::sort(subjects.begin(), subjects.end(), [](const Codes &a, const Codes &b) { return a.size() < b.size(); });
    const PaddedSubjects db(subjects);
    // Multi-tile grids of one block per multiprocessor, as the engine launches them.
    const int numSMs = kernelbench::announceMeasured(gpu);
    printf("%zu subjects, %zu residues from %s\n", subjects.size(), residues, fasta.c_str());
    printf("%-16s %-8s %-12s %6s %-9s %10s %10s\n", "approach", "pair", "tiling", "query", "config", "seconds",
           "GCUPS");
    std::vector<int> positions(subjects.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        positions[i] = static_cast<int>(i);
    }
    for (bool kpz : {false, true}) {
        for (bool half : {false, true}) {
            for (bool multi : {false, true}) {
                for (int q = 64; q <= 4096; q *= 2) {
                    const Kernel k = configFor(kpz, half, multi, q);
                    if (k.groupsize == 0) {
                        continue; // longer than any single tile
                    }
                    const Codes query = kernelbench::queryOf(subjects, q);
                    const Pssm pssm = blosumPssm(query);
                    const double seconds = runGapless(k, pssm, db, positions, 0, numSMs).kernelSeconds;
                    const double gcups = static_cast<double>(residues) * q / 1e9 / seconds;
                    const std::string config = std::to_string(k.groupsize) + "x" + std::to_string(k.numRegs);
                    printf("%-16s %-8s %-12s %6d %-9s %10.4f %10.4f\n", kpz ? "kernelparamzero" : "hardcodedzero",
                           half ? "__half2" : "short2", multi ? "multi-tile" : "single-tile", q, config.c_str(),
                           seconds, gcups);
                    fflush(stdout);
                }
            }
        }
    }
    return 0;
}
