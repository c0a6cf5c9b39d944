// Oracles of the Smith-Waterman kernel tests: the striped engine of the
// alignment stage on the same query, and SCOPe domains cut to exact lengths.
#ifndef PENDRA_SW_ORACLES_H
#define PENDRA_SW_ORACLES_H

#include "StripedSmithWaterman.h"
#include "alignment/AlignmentTestData.h"

#include "SwKernelRun.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace swtest {

// The striped engine of the alignment stage on the same query and subjects.
class StripedOracle {
  public:
    explicit StripedOracle(const std::vector<uint8_t> &query)
        : matrix_(aligntest::byteMatrix(aligntest::blosum62())), engine_(70000, alphabet(), false, 1.0f, 0) {
        engine_.initQueryProfile(query.data(), nullptr, static_cast<int>(query.size()), 0, 0, matrix_.data(),
                                 nullptr);
    }
    Hit align(const std::vector<uint8_t> &subject) {
        if (subject.empty()) {
            return Hit{0, -1, -1};
        }
        std::string backtrace;
        const s_align r = engine_.ssw_align(subject.data(), nullptr, nullptr, static_cast<int>(subject.size()),
                                            backtrace, -kGapOpen, -kGapExtend, 0, 1e300, nullptr, 0, 0.0f, 0.0f,
                                            15, 0);
        delete[] r.cigar;
        return Hit{static_cast<int>(r.score), r.qEndPos, r.dbEndPos};
    }
    static int alphabet() { return aligntest::blosum62().alphabetSize; }

  private:
    std::vector<int8_t> matrix_;
    SmithWaterman engine_;
};

// SCOPe domains as residue codes, concatenated and cut to exact lengths.
class ScopeSource {
  public:
    ScopeSource() {
        for (const std::string &s : aligntest::readFasta(aligntest::scopePath(), 400)) {
            seqs_.push_back(aligntest::encode(aligntest::blosum62(), s));
        }
    }
    bool empty() const { return seqs_.empty(); }
    const std::vector<uint8_t> &domain(size_t i) const { return seqs_[i % seqs_.size()]; }
    std::vector<uint8_t> cut(size_t first, int length) const {
        std::vector<uint8_t> out;
        for (size_t i = first; static_cast<int>(out.size()) < length; ++i) {
            const std::vector<uint8_t> &d = domain(i);
            out.insert(out.end(), d.begin(), d.begin() + std::min<size_t>(d.size(), length - out.size()));
        }
        return out;
    }

  private:
    std::vector<std::vector<uint8_t>> seqs_;
};

inline const ScopeSource &scope() {
    static ScopeSource s;
    return s;
}

} // namespace swtest

#endif
