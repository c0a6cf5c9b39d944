// Smith-Waterman kernel runs for the kernel tests and the benchmark: query
// PSSMs, subjects in the padded database's layout, and one launch through a
// dispatcher with its results and time.
#ifndef PENDRA_SW_KERNEL_RUN_H
#define PENDRA_SW_KERNEL_RUN_H

#include "pssm.cuh"
#include "pssmkernels_smithwaterman_dispatch.cuh"

#include "../libpendra/GpuTestUtil.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace swtest {

using namespace trelvik;
using gputest::DeviceArray;

// Charge of a gap's first residue; each further one adds kGapExtend, so a gap of three costs -11 -
// 1 - 1 = -13. Both are negative because they are added to scores.
constexpr int kGapOpen = -11;
constexpr int kGapExtend = -1;
constexpr int kRows = 21;
// X is the last of the kRows residue codes, 0 to 20, so padding still indexes a real PSSM row.
constexpr int kX = 20;


// One kernel shape. A tile covers groupsize * numRegs query columns, so 16 x 8 gives 128.
struct Config {
    int groupsize;
    int numRegs;
    bool multi;
    int tile() const { return groupsize * numRegs; }
    std::string name() const {
        return std::string(multi ? "multi" : "single") + " " + std::to_string(groupsize) + "x" +
               std::to_string(numRegs);
    }
};

// The configurations of the grid, every one compiled in this build.
inline std::vector<Config> compiledConfigs() {
    std::vector<Config> out;
// The grid macros call their argument once per (groupsize, numRegs) pair, so the list follows the
// compiled grid without a second copy to maintain.
#define PENDRA_TEST_SINGLE(g, r) out.push_back(Config{g, r, false});
#define PENDRA_TEST_MULTI(g, r) out.push_back(Config{g, r, true});
    PENDRA_SW_SINGLETILE_GRID(PENDRA_TEST_SINGLE)
    PENDRA_SW_MULTITILE_GRID(PENDRA_TEST_MULTI)
#undef PENDRA_TEST_SINGLE
#undef PENDRA_TEST_MULTI
    return out;
}

// Query PSSM, 21 rows of residue codes x Q columns.
struct Pssm {
    int columns = 0;
    std::vector<int> values;
    // Row-major lookup by unmasked code: a residue still carrying the 32 flag would index past the
    // 21 rows.
    int at(int code, int c) const { return values[static_cast<size_t>(code) * columns + c]; }
};

// `alphabet` is the row stride of `matrix`, which may exceed kRows; only the first kRows rows are
// copied. Every query code must be below `alphabet`.
inline Pssm pssmOfSequence(const std::vector<uint8_t> &query, const std::vector<int8_t> &matrix, int alphabet) {
    Pssm p;
    p.columns = static_cast<int>(query.size());
    p.values.resize(static_cast<size_t>(kRows) * p.columns);
    for (int a = 0; a < kRows; ++a) {
        for (int c = 0; c < p.columns; ++c) {
            p.values[static_cast<size_t>(a) * p.columns + c] = matrix[static_cast<size_t>(a) * alphabet + query[c]];
        }
    }
    return p;
}

// Subjects as the padded database stores them: each begins on a 4-byte
// boundary and its last word is filled with X; masked residues carry the
// soft-mask flag 32.
struct Subjects {
    // Residues as given to add, without mask flag or padding, for comparison with a reference
    // aligner.
    std::vector<std::vector<uint8_t>> codes;
    std::vector<char> chars;
    // Start positions only, counted from `base`. A caller that needs the end of the last subject
    // appends it after the final add.
    std::vector<size_t> offsets;
    std::vector<int> lengths;
    size_t base = 4096; // database position of the batch's first residue

    // With base 4096, adding lengths 5 and 3 gives offsets 4096 and 4104 and 12 bytes in `chars`,
    // while `lengths` keeps the unpadded 5 and 3.
    void add(const std::vector<uint8_t> &c, bool masked = false) {
        codes.push_back(c);
        offsets.push_back(base + chars.size());
        lengths.push_back(static_cast<int>(c.size()));
        for (size_t i = 0; i < c.size(); ++i) {
            // Masking leaves positions 1, 4, 7 and so on plain, so flagged and unflagged residues
            // mix within a word.
            chars.push_back(static_cast<char>(masked && i % 3 != 1 ? c[i] + 32 : c[i]));
        }
        while (chars.size() % 4 != 0) {
            chars.push_back(static_cast<char>(kX));
        }
    }
    int maxLength() const { return lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end()); }
};

struct Hit {
    int score;
    int queryEnd;
    int subjectEnd;
    bool operator==(const Hit &o) const {
        return score == o.score && queryEnd == o.queryEnd && subjectEnd == o.subjectEnd;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Hit &h) {
    return os << "(score " << h.score << ", query end " << h.queryEnd << ", subject end " << h.subjectEnd << ")";
}

// One launch through the dispatcher of (T, selection, kind): the results of
// positions 0 .. numSelected - 1, and the stored reference indices.
struct Launch {
    int numBlocks = 3;
    bool listSelection = false;
    std::vector<int> list;    // list selection
    int countingStart = 0;    // counting selection
    int numSelected = 0;
    // Needs more than 32 bits: narrowed to a 32-bit integer it would become 1000.
    size_t indexOffset = (size_t(1) << 32) + 1000;
};

// Entry i of each vector belongs to selected position i; `hits` repeats the score converted to
// int.
struct LaunchResult {
    std::vector<Hit> hits;
    std::vector<float> scores;
    std::vector<int> indices;
    double kernelSeconds = 0; // the dispatch and the kernel, from stream events
};

// Copies the inputs to the device, permutes the PSSM for the kernel shape, launches between two
// stream events and copies the results back. T is the score type of both the PSSM and the gap
// penalties.
template <class T>
LaunchResult runKernel(const Config &cfg, const Pssm &pssm, const Subjects &subjects, const Launch &launch) {
    DeviceArray<char> chars(subjects.chars.empty() ? std::vector<char>(4, kX) : subjects.chars);
    DeviceArray<size_t> offsets(subjects.offsets);
    DeviceArray<int> lengths(subjects.lengths);
    DeviceArray<int> hostPssm(pssm.values);
    const int n = launch.numSelected;
    // The negative start values here and below are impossible for a local alignment, so an entry
    // the kernel leaves unwritten stands out.
    DeviceArray<float> scores(std::vector<float>(n, -1.0f));
    DeviceArray<int> indices(std::vector<int>(n, -1));
    DeviceArray<AlignmentEndPosition> ends(std::vector<AlignmentEndPosition>(n, AlignmentEndPosition{-99, -99}));
    DeviceArray<int> list(launch.list.empty() ? std::vector<int>(1, 0) : launch.list);

    GpuPermutedPSSMforSW permuted;
    permuted.fromGpuPSSMView<512, T, int>(PSSM_2D_View<int>{kRows, pssm.columns, pssm.columns, hostPssm.data()},
                                          cfg.groupsize, cfg.numRegs, 0);
    // Columns are padded, so the stride is paddedColumns, not the query length. The view borrows
    // the storage of `permuted`, which must stay alive until the kernel ends.
    const PSSM_2D_View<T> view{permuted.numRows, permuted.paddedColumns, permuted.paddedColumns,
                               reinterpret_cast<const T *>(permuted.storage.data)};
    SwScoreOutput out{launch.indexOffset, scores.data(), indices.data(), ends.data(), static_cast<size_t>(n)};
    // Multi-tile scratch: 8 bytes per row for the longest subject plus one group. Length 300 with
    // groupsize 16 gives 316 * 8 = 2528 bytes per group.
    const size_t bytesPerGroup = (static_cast<size_t>(subjects.maxLength()) + cfg.groupsize) * 8;
    // No more blocks than subjects are counted, each with 512 / groupsize groups; 3 blocks of
    // groupsize 16 make 96 groups. The 512 must match the block size in the dispatch calls.
    const size_t groups = static_cast<size_t>(std::min(launch.numBlocks, n)) * (512 / cfg.groupsize);
    DeviceArray<char> temp(std::vector<char>(cfg.multi ? groups * bytesPerGroup : 1));

    // Generic because a list pointer and a counting iterator are different types, and the
    // dispatcher takes the type as a template argument.
    auto dispatch = [&](auto selection) {
        using Iter = decltype(selection);
        if (cfg.multi) {
            call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<T, 512, true, true, SwScoreOutput,
                                                                                    Iter>(
                launch.numBlocks, cfg.groupsize, cfg.numRegs, chars.data(), out, offsets.data(), lengths.data(),
                selection, n, pssm.columns, view, T(kGapOpen), T(kGapExtend), temp.data(), bytesPerGroup, 0);
        } else {
            call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<T, 512, true, true, SwScoreOutput,
                                                                                     Iter>(
                launch.numBlocks, cfg.groupsize, cfg.numRegs, chars.data(), out, offsets.data(), lengths.data(),
                selection, n, pssm.columns, view, T(kGapOpen), T(kGapExtend), 0);
        }
    };
    cudaEvent_t start, stop;
    CUDACHECK(cudaEventCreate(&start));
    CUDACHECK(cudaEventCreate(&stop));
    CUDACHECK(cudaEventRecord(start, 0));
    if (launch.listSelection) {
        dispatch(list.data());
    } else {
        // Selects countingStart to countingStart + n - 1 without an index array.
        dispatch(thrust::counting_iterator<int>(launch.countingStart));
    }
    CUDACHECK(cudaEventRecord(stop, 0));
    // The elapsed time can be read only once both events have completed.
    CUDACHECK(cudaEventSynchronize(stop));
    LaunchResult result;
    float ms = 0;
    CUDACHECK(cudaEventElapsedTime(&ms, start, stop));
    CUDACHECK(cudaEventDestroy(start));
    CUDACHECK(cudaEventDestroy(stop));
    result.kernelSeconds = ms / 1000.0;
    result.scores = scores.toHost();
    const std::vector<AlignmentEndPosition> e = ends.toHost();
    result.indices = indices.toHost();
    for (int i = 0; i < n; ++i) {
        // x is the end in the query and y the end in the subject, matching Hit's field order.
        result.hits.push_back(Hit{static_cast<int>(result.scores[i]), e[i].x, e[i].y});
    }
    return result;
}

} // namespace swtest

#endif
