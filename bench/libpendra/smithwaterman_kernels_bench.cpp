// Cell updates per second of the Smith-Waterman kernels (end positions), per
// kernel family (float or DPX int, single or multi tile), for query lengths
// 64 to 4096 against the SCOPe domains: GCUPS = database residues x query
// length / 10^9 / seconds of the launch. Built twice: against the CPU
// emulation (bench/smithwaterman_kernels_bench, host throughput of the
// emulated kernels) and, in a CUDA build, against the nvcc kernels
// (bench/smithwaterman_kernels_bench_gpu, which runs the emulated binary
// instead when it finds no GPU). The first line says which was measured.
// usage: smithwaterman_kernels_bench[_gpu] [SCOPe FASTA] [max subjects]
//   max subjects: 0 = all (default on a GPU, 200 for the emulation)
#include "../../tests/unit/libpendra/GaplessTestUtil.h"
#include "../../tests/unit/libpendra_oracles/SwKernelRun.h"
#include "KernelBenchDevice.h"
#include "blosum.h"

#include <cstdio>
#include <string>

using namespace swtest;

namespace {

std::vector<std::vector<uint8_t>> readSubjects(const std::string &path, size_t maxCount) {
    std::vector<std::string> seqs = gaplesstest::readFasta(path);
    if (maxCount > 0 && seqs.size() > maxCount) {
        seqs.resize(maxCount);
    }
    std::vector<std::vector<uint8_t>> out;
    for (const std::string &s : seqs) {
        out.push_back(gaplesstest::encode(s));
    }
    return out;
}

// The engine's BLOSUM62 over 20 residues and X, as a query PSSM.
Pssm blosumPssm(const std::vector<uint8_t> &query) {
    setHostBlosum(BlosumType::BLOSUM62_20);
    Pssm pssm;
    pssm.columns = static_cast<int>(query.size());
    pssm.values.resize(static_cast<size_t>(kRows) * pssm.columns);
    for (int a = 0; a < kRows; ++a) {
        for (int c = 0; c < pssm.columns; ++c) {
            pssm.values[static_cast<size_t>(a) * pssm.columns + c] = hostBlosum[query[c] * kRows + a];
        }
    }
    return pssm;
}

// Single tile: the compiled configuration with the smallest tile that holds
// the query (none past the largest tile). Multi tile: the largest tile.
bool configFor(bool multi, int q, Config &out) {
    bool found = false;
    for (const Config &c : compiledConfigs()) {
        if (c.multi != multi || (!multi && c.tile() < q)) {
            continue;
        }
        if (!found || (multi ? c.tile() > out.tile() : c.tile() < out.tile())) {
            out = c;
            found = true;
        }
    }
    return found;
}

} // namespace

int main(int argc, char **argv) {
    const std::string fasta = argc > 1 ? argv[1] : "/work/shared/data/bench/scope40/astral-40-2.07.fa";
    const bool gpu = kernelbench::onGpu(argv);
    size_t maxSubjects = gpu ? 0 : 200;
    if (argc > 2) {
        maxSubjects = std::stoul(argv[2]);
    }
    std::vector<std::vector<uint8_t>> seqs = readSubjects(fasta, maxSubjects);
    if (seqs.empty()) {
        fprintf(stderr, "no sequences in %s\n", fasta.c_str());
        return 1;
    }
    // The engine's databases are sorted by length.
    std::sort(seqs.begin(), seqs.end(),
              [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) { return a.size() < b.size(); });
    Subjects db;
    size_t residues = 0;
    for (const auto &s : seqs) {
        db.add(s);
        residues += s.size();
    }
    // One block per multiprocessor, as the engine launches them.
    Launch launch;
    launch.numBlocks = kernelbench::announceMeasured(gpu);
    launch.numSelected = static_cast<int>(seqs.size());
    printf("%zu subjects, %zu residues from %s\n", seqs.size(), residues, fasta.c_str());
    printf("%-6s %-12s %6s %-9s %10s %10s\n", "scores", "tiling", "query", "config", "seconds", "GCUPS");
    for (bool useInt : {false, true}) {
        for (bool multi : {false, true}) {
            for (int q = 64; q <= 4096; q *= 2) {
                Config cfg{};
                if (!configFor(multi, q, cfg)) {
                    continue; // longer than any single tile
                }
                const std::vector<uint8_t> query = kernelbench::queryOf(seqs, q);
                const Pssm pssm = blosumPssm(query);
                const double seconds = useInt ? runKernel<int>(cfg, pssm, db, launch).kernelSeconds
                                              : runKernel<float>(cfg, pssm, db, launch).kernelSeconds;
                const double gcups = static_cast<double>(residues) * q / 1e9 / seconds;
                const std::string config = std::to_string(cfg.groupsize) + "x" + std::to_string(cfg.numRegs);
                printf("%-6s %-12s %6d %-9s %10.4f %10.4f\n", useInt ? "int" : "float",
                       multi ? "multi-tile" : "single-tile", q, config.c_str(), seconds, gcups);
                fflush(stdout);
            }
        }
    }
    return 0;
}
