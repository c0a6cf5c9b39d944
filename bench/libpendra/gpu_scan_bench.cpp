// Host-side cost of the GPU scan per query: SCOPe queries against the SCOPe
// domains (as a padded, length-sorted database), gapless scan through the
// facade on every visible device. Built twice: on the CPU emulation
// (bench/gpu_scan_bench) it prints the time the host thread spends per query
// outside the device work (query preparation, pipeline bookkeeping,
// enqueueing, the final copy), which the emulation measures by timing its
// stream work; the CUDA build (bench/gpu_scan_bench_cuda, only with nvcc)
// prints on a machine with a GPU the GCUPS of the whole scan as the library
// reports them (database residues x query length / seconds of the scan).
//
// usage: gpu_scan_bench [fasta] [queries] [targets]
#include "SubstitutionMatrix.h"
#include "pendra.h"

#ifdef QUELMO_GPU_EMULATION
#include "cudaemu_control.h"
#else
#include <cuda_runtime.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readFasta(const char *path) {
    std::ifstream in(path);
    std::vector<std::string> seqs;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            seqs.emplace_back();
        } else if (!seqs.empty()) {
            seqs.back() += line;
        }
    }
    return seqs;
}

struct PaddedDb {
    std::vector<char> chars;
    std::vector<size_t> offsets{0};
    std::vector<int> lengths;
};

PaddedDb padded(std::vector<std::vector<unsigned char>> seqs) {
    std::stable_sort(seqs.begin(), seqs.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
    PaddedDb db;
    for (const auto &s : seqs) {
        db.lengths.push_back(static_cast<int>(s.size()));
        db.chars.insert(db.chars.end(), s.begin(), s.end());
        db.chars.resize((db.chars.size() + 3) / 4 * 4, 20);
        db.offsets.push_back(db.chars.size());
    }
    return db;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double deviceWorkSeconds() {
#ifdef QUELMO_GPU_EMULATION
    return cudaemu::streamWorkSeconds();
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char **argv) {
    const char *fasta = argc > 1 ? argv[1] : "/work/shared/data/bench/scope40/astral-40-2.07.fa";
    const size_t numQueries = argc > 2 ? strtoul(argv[2], nullptr, 10) : 20;
    const size_t numTargets = argc > 3 ? strtoul(argv[3], nullptr, 10) : 300;
#ifndef QUELMO_GPU_EMULATION
    int devices = 0;
    if (cudaGetDeviceCount(&devices) != cudaSuccess || devices == 0) {
        printf("no CUDA device: nothing measured (gpu_scan_bench gives the host-side cost on emulated "
               "devices)\n");
        return 0;
    }
#endif
    SubstitutionMatrix matrix("blosum62.out", 2.0f, 0.0f);
    std::vector<std::vector<unsigned char>> codes;
    for (const std::string &s : readFasta(fasta)) {
        std::vector<unsigned char> c;
        for (char letter : s) {
            const unsigned char code = matrix.letterToCode[static_cast<unsigned char>(toupper(letter))];
            c.push_back(code < 20 ? code : 20);
        }
        codes.push_back(std::move(c));
    }
    if (codes.size() < numQueries + 1) {
        fprintf(stderr, "%s holds too few sequences\n", fasta);
        return 1;
    }
    // Queries every k-th domain, targets the ones after them.
    std::vector<std::vector<unsigned char>> queries, targets;
    const size_t step = codes.size() / numQueries;
    for (size_t i = 0; i < codes.size(); i++) {
        if (i % step == 0 && queries.size() < numQueries) {
            queries.push_back(codes[i]);
        } else if (i % step == 1 && targets.size() < numTargets) {
            targets.push_back(codes[i]);
        }
    }
    PaddedDb db = padded(targets);
    const size_t residues = std::accumulate(db.lengths.begin(), db.lengths.end(), size_t(0));

    Pendra pendra(db.lengths.size(), 21, db.lengths.back(), 300, Pendra::GAPLESS);
    void *handle = pendra.loadDb(db.chars.data(), db.offsets.data(), db.lengths.data(), db.chars.size());
    pendra.setDb(handle);
    pendra.prefetch();
    std::vector<Pendra::Result> out(300);
    double wall = 0, device = 0, gcups = 0;
    size_t cells = 0;
    for (const auto &q : queries) {
        const int L = static_cast<int>(q.size());
        std::vector<int8_t> profile(static_cast<size_t>(21) * L);
        for (int a = 0; a < 21; a++) {
            for (int k = 0; k < L; k++) {
                profile[static_cast<size_t>(a) * L + k] = static_cast<int8_t>(matrix.scoreMatrix[a][q[k]]);
            }
        }
        const double d0 = deviceWorkSeconds();
        const double t0 = now();
        const Pendra::Stats stats =
            pendra.scan(reinterpret_cast<const char *>(q.data()), q.size(), profile.data(), out.data());
        wall += now() - t0;
        device += deviceWorkSeconds() - d0;
        gcups += stats.gcups;
        cells += residues * q.size();
    }
    const double n = static_cast<double>(queries.size());
    printf("%zu queries against %zu targets (%zu residues), %zu devices, %.3g cells per query\n", queries.size(),
           db.lengths.size(), residues, Pendra::getDeviceIds().size(), static_cast<double>(cells) / n);
#ifdef QUELMO_GPU_EMULATION
    printf("emulated devices: host-side cost %.3f ms per query (wall %.1f ms, device work %.1f ms)\n",
           (wall - device) / n * 1e3, wall / n * 1e3, device / n * 1e3);
#else
    printf("GPU: %.1f GCUPS over the whole scan, %.3f ms per query\n", gcups / n, wall / n * 1e3);
#endif
    Pendra::releaseDb(handle);
    return 0;
}
