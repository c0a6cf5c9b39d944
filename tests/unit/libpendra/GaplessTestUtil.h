// Gapless filter runs on the CPU emulation for the kernel tests and the
// benchmark: query PSSMs, subjects in the padded layout, one launch through a
// dispatcher, and the two references: the prefilter's scalar ungapped
// diagonal score (exact integers) and the same recurrence in the kernels'
// 16-bit arithmetic.
#ifndef PENDRA_GAPLESS_TEST_UTIL_H
#define PENDRA_GAPLESS_TEST_UTIL_H

#include "GpuTestUtil.h"
#include "UngappedAlignment.h"
#include "blosum.h"
#include "pssm.cuh"
#include "pssmkernels_gapless_dispatch.cuh"
#include "pssmkernels_gapless_grid.h"
#include "topn.cuh"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gaplesstest {

using Codes = std::vector<unsigned char>;

// Residue codes 0 to 19, everything else X (20).
inline Codes encode(const std::string &letters) {
    static const std::string alphabet = "ARNDCQEGHILKMFPSTWYV";
    Codes out;
    for (char c : letters) {
        const size_t pos = alphabet.find(static_cast<char>(toupper(static_cast<unsigned char>(c))));
        out.push_back(static_cast<unsigned char>(pos == std::string::npos ? 20 : pos));
    }
    return out;
}

inline std::vector<std::string> readFasta(const std::string &path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            out.emplace_back();
        } else if (!out.empty()) {
            out.back() += line;
        }
    }
    return out;
}

// 21 rows (residue codes) x queryLength columns, row-major.
struct Pssm {
    int length = 0;
    std::vector<int> scores;
    int at(int row, int column) const { return scores[static_cast<size_t>(row) * length + column]; }
};

inline Pssm blosumPssm(const Codes &query) {
    trelvik::setHostBlosum(trelvik::BlosumType::BLOSUM62_20);
    Pssm p;
    p.length = static_cast<int>(query.size());
    p.scores.resize(static_cast<size_t>(21) * p.length);
    for (int r = 0; r < 21; ++r) {
        for (int i = 0; i < p.length; ++i) {
            p.scores[static_cast<size_t>(r) * p.length + i] = trelvik::hostBlosum[query[i] * 21 + r];
        }
    }
    return p;
}

// The prefilter's scalar ungapped score, maximised over every diagonal; its
// profile is indexed by the row a byte selects (codes above 20 are X).
inline int cpuUngappedScore(const Pssm &pssm, const Codes &subject) {
    if (pssm.length == 0 || subject.empty()) {
        return 0;
    }
    std::vector<char> profile(static_cast<size_t>(pssm.length) * UngappedAlignment::PROFILE_ROW);
    for (int i = 0; i < pssm.length; ++i) {
        for (int r = 0; r < 21; ++r) {
            profile[static_cast<size_t>(i) * UngappedAlignment::PROFILE_ROW + r] = static_cast<char>(pssm.at(r, i));
        }
    }
    Codes rows(subject.size());
    std::transform(subject.begin(), subject.end(), rows.begin(),
                   [](unsigned char c) { return static_cast<unsigned char>(std::min<int>(c, 20)); });
    const std::pair<const unsigned char *, const unsigned int> target(rows.data(),
                                                                      static_cast<unsigned int>(rows.size()));
    int best = 0;
    for (int d = -(static_cast<int>(rows.size()) - 1); d < pssm.length; ++d) {
        best = std::max(best, UngappedAlignment::computeSingelSequenceScores(profile.data(), pssm.length, target, d,
                                                                             static_cast<unsigned int>(std::abs(d))));
    }
    return best;
}

// The recurrence in the kernels' arithmetic, diagonal by diagonal: short2
// adds wrap around in 16 bits before the floor at 0, __half2 sums are rounded
// to binary16 at every step (and reach +inf at 65520).
template <class T> float modelScore(const Pssm &pssm, const Codes &subject);

template <> inline float modelScore<short2>(const Pssm &pssm, const Codes &subject) {
    int best = 0;
    const int L = static_cast<int>(subject.size());
    for (int d = -(L - 1); d < pssm.length; ++d) {
        int s = 0;
        for (int j = std::max(0, -d), i = std::max(0, d); j < L && i < pssm.length; ++i, ++j) {
            s = static_cast<int16_t>(
                static_cast<uint16_t>(s + static_cast<int16_t>(pssm.at(std::min<int>(subject[j], 20), i))));
            s = std::max(s, 0);
            best = std::max(best, s);
        }
    }
    return static_cast<float>(best);
}

template <> inline float modelScore<__half2>(const Pssm &pssm, const Codes &subject) {
    const __half zero = __float2half(0.0f);
    __half best = zero;
    const int L = static_cast<int>(subject.size());
    for (int d = -(L - 1); d < pssm.length; ++d) {
        __half s = zero;
        for (int j = std::max(0, -d), i = std::max(0, d); j < L && i < pssm.length; ++i, ++j) {
            s = __hmax(__hadd(s, __int2half_rn(pssm.at(std::min<int>(subject[j], 20), i))), zero);
            best = __hmax(best, s);
        }
    }
    return __half2float(best);
}

// Subjects in the padded layout: each starts on a multiple of 4 and is
// filled with code 20 to the next multiple of 4.
struct PaddedSubjects {
    std::vector<char> chars;
    std::vector<size_t> offsets;
    std::vector<int> lengths;
    int maxLength = 0;

    explicit PaddedSubjects(const std::vector<Codes> &subjects) {
        for (const Codes &s : subjects) {
            offsets.push_back(chars.size());
            lengths.push_back(static_cast<int>(s.size()));
            maxLength = std::max(maxLength, static_cast<int>(s.size()));
            chars.insert(chars.end(), s.begin(), s.end());
            chars.resize((chars.size() + 3) / 4 * 4, 20);
        }
        offsets.push_back(chars.size());
        chars.resize(chars.size() + 4, 20);
    }
};

struct Kernel {
    bool kernelParamZero;
    bool half; // __half2, else short2
    bool multiTile;
    int groupsize;
    int numRegs;
    bool listSelection; // int* selection, else a counting one
};

inline std::string describe(const Kernel &k) {
    return std::string(k.kernelParamZero ? "kernelparamzero" : "hardcodedzero") + (k.half ? " __half2" : " short2") +
           (k.multiTile ? " multi-tile" : " single-tile") + " groupsize " + std::to_string(k.groupsize) + " numRegs " +
           std::to_string(k.numRegs) + (k.listSelection ? " int*" : " counting");
}

struct Result {
    std::vector<float> scores;
    std::vector<int> indices;
    double kernelSeconds = 0; // the launch alone, from stream events
};

// Calls the dispatcher of k's approach, tiling and score pair.
template <class T, class Iter>
void dispatch(const Kernel &k, int numBlocks, const char *chars, trelvik::TopNMaximaArray view, const size_t *offsets,
              const int *lengths, Iter selection, int n, int queryLength, const trelvik::PSSM_2D_View<T> &pssm,
              float2 *temp, size_t tempStride) {
    using namespace trelvik;
    if (k.multiTile) {
        if (k.kernelParamZero) {
            kernelparamzero::call_GaplessFilter_strided_PSSM_multitile_kernel<T, 512, TopNMaximaArray, Iter>(
                numBlocks, k.groupsize, k.numRegs, chars, view, offsets, lengths, selection, n, queryLength, pssm, temp,
                tempStride, 0);
        } else {
            hardcodedzero::call_GaplessFilter_strided_PSSM_multitile_kernel<T, 512, TopNMaximaArray, Iter>(
                numBlocks, k.groupsize, k.numRegs, chars, view, offsets, lengths, selection, n, queryLength, pssm, temp,
                tempStride, 0);
        }
    } else if (k.kernelParamZero) {
        kernelparamzero::call_GaplessFilter_strided_PSSM_singletile_kernel<T, 512, TopNMaximaArray, Iter>(
            k.groupsize, k.numRegs, chars, view, offsets, lengths, selection, n, queryLength, pssm, 0);
    } else {
        hardcodedzero::call_GaplessFilter_strided_PSSM_singletile_kernel<T, 512, TopNMaximaArray, Iter>(
            k.groupsize, k.numRegs, chars, view, offsets, lengths, selection, n, queryLength, pssm, 0);
    }
}

// One launch of kernel k for the query PSSM against the subjects at
// `positions` (with a counting selection they must be countingStart,
// countingStart + 1, ...); the results keep their launch position, offset by
// indexOffset. Multi-tile launches get numBlocks blocks at most and exactly
// the temp rows they need.
inline Result runGapless(const Kernel &k, const Pssm &pssm, const PaddedSubjects &db, const std::vector<int> &positions,
                         int countingStart = -1, int numBlocks = 108, size_t indexOffset = 1000) {
    using namespace trelvik;
    const int n = static_cast<int>(positions.size());
    gputest::DeviceArray<char> chars(db.chars);
    gputest::DeviceArray<size_t> offsets(db.offsets);
    gputest::DeviceArray<int> lengths(db.lengths);
    gputest::DeviceArray<int> list(positions.empty() ? std::vector<int>{0} : positions);
    gputest::DeviceArray<int> source(pssm.scores.empty() ? std::vector<int>(21, 0) : pssm.scores);
    // Score slots start as a sentinel: slots the kernel must not touch keep it.
    gputest::DeviceArray<float> scores(std::vector<float>(static_cast<size_t>(n) + 1, -7.0f));
    gputest::DeviceArray<int> indices(std::vector<int>(static_cast<size_t>(n) + 1, -7));
    const int groupsPerBlock = 512 / k.groupsize;
    const size_t tempStride = static_cast<size_t>(db.maxLength + 3) / 4;
    const size_t rows = static_cast<size_t>(std::min(numBlocks, n)) * groupsPerBlock;
    gputest::DeviceArray<float2> temp(std::vector<float2>(k.multiTile ? std::max<size_t>(rows * tempStride, 1) : 1));

    GpuPermutedPSSMforGapless permuted;
    const PSSM_2D_View<int> in{21, pssm.length, pssm.length, source.data()};
    if (k.half) {
        permuted.fromGpuPSSMView<__half, 16, int>(in, k.groupsize, k.numRegs, 0);
    } else {
        permuted.fromGpuPSSMView<short, 16, int>(in, k.groupsize, k.numRegs, 0);
    }
    const int pairs = permuted.paddedColumns / 2;
    TopNMaximaArray view{indexOffset, scores.data(), indices.data(), static_cast<size_t>(n)};
    const char *first = chars.data();
    const bool counting = !k.listSelection;
    auto go = [&](auto pairType) {
        using T = decltype(pairType);
        const PSSM_2D_View<T> pv{21, pairs, pairs, reinterpret_cast<const T *>(permuted.storage.data)};
        if (counting) {
            dispatch<T>(k, numBlocks, first, view, offsets.data(), lengths.data(),
                        thrust::counting_iterator<int>(countingStart >= 0 ? countingStart : 0), n, pssm.length, pv,
                        temp.data(), tempStride);
        } else {
            dispatch<T>(k, numBlocks, first, view, offsets.data(), lengths.data(), list.data(), n, pssm.length, pv,
                        temp.data(), tempStride);
        }
    };
    cudaEvent_t start, stop;
    CUDACHECK(cudaEventCreate(&start));
    CUDACHECK(cudaEventCreate(&stop));
    CUDACHECK(cudaEventRecord(start, 0));
    if (k.half) {
        go(__half2{});
    } else {
        go(short2{});
    }
    CUDACHECK(cudaEventRecord(stop, 0));
    CUDACHECK(cudaDeviceSynchronize());
    float ms = 0;
    CUDACHECK(cudaEventElapsedTime(&ms, start, stop));
    CUDACHECK(cudaEventDestroy(start));
    CUDACHECK(cudaEventDestroy(stop));
    return Result{scores.toHost(), indices.toHost(), ms / 1000.0};
}

} // namespace gaplesstest

#endif
