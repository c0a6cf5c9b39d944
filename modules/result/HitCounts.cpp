// Per-hit quantities of the result conversion.
#include "result/HitCounts.h"

#include "BaseMatrix.h"
#include "EvalueComputation.h"
#include "Itoa.h"
#include "ResultEntry.h"

#include <cstdlib>

namespace {
// Walks the runs of a stored backtrace: onRun(count, letter). A letter
// without a count is one column, as in the plain form, so plain and
// run-length backtraces give the same counts.
template <typename F> void forEachRun(const std::string &backtrace, F onRun) {
    unsigned int count = 0;
    bool counted = false;
    for (char c : backtrace) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + static_cast<unsigned int>(c - '0');
            counted = true;
        } else {
            onRun(counted ? count : 1, c);
            count = 0;
            counted = false;
        }
    }
}
} // namespace

HitCounts countHit(const Matcher::result_t &r) {
    HitCounts h{0, 0, 0, 0};
    long mismatch;
    if (!r.backtrace.empty()) {
        // Columns of the rows shown: a backtrace counted in nucleotides
        // against an amino-acid side has three per residue column.
        const unsigned int unit = ResultEntry::countsNucleotides(r) ? 3 : 1;
        unsigned int matched = 0;
        forEachRun(r.backtrace, [&h, &matched, unit](unsigned int runLength, char c) {
            const unsigned int count = runLength / unit;
            h.alnLength += count;
            if (c == 'M') {
                matched += count;
            } else if (c == 'I' || c == 'D') {
                h.gapOpen++;
            }
        });
        const float product = static_cast<float>(h.alnLength) * r.seqId;
        h.identical = static_cast<unsigned int>(static_cast<double>(product) + 0.5);
        mismatch = static_cast<long>(matched) - static_cast<long>(h.identical);
    } else {
        h.alnLength = static_cast<unsigned int>(r.alnLength);
        const int qs = r.qStartPos == -1 ? 0 : r.qStartPos;
        const int ds = r.dbStartPos == -1 ? 0 : r.dbStartPos;
        const int span = std::min(std::abs(r.qEndPos - qs), std::abs(r.dbEndPos - ds));
        const float product = static_cast<float>(span) * (1.0f - r.seqId);
        mismatch = static_cast<long>(static_cast<double>(product) + 0.5);
    }
    h.mismatch = mismatch < 0 ? 0 : static_cast<unsigned int>(mismatch);
    return h;
}

int rawScore(const EvalueComputation &evaluer, int bitScore) {
    return static_cast<int>(evaluer.computeRawScoreFromBitScore(bitScore) + 0.5);
}

int readingFrame(int start, int end, int length) {
    if (start <= end) {
        return ((start - 1) % 3) + 1;
    }
    const unsigned int u = static_cast<unsigned int>(length - start);
    return -static_cast<int>(u % 3 + 1);
}

int mappingQuality(int raw) {
    const double t = 4.343 * static_cast<double>(raw);
    if (t >= 250.0) {
        return 254;
    }
    const int q = static_cast<int>(t) + 4;
    return q < 0 ? 0 : (q > 254 ? 254 : q);
}

void appendTripledCigar(std::string &out, const std::string &backtrace) {
    char digits[16];
    forEachRun(backtrace, [&out, &digits](unsigned int count, char c) {
        if (c != 'M' && c != 'I' && c != 'D') {
            return;
        }
        char *end = Itoa::u32toa_sse2(count * 3, digits);
        out.append(digits, static_cast<size_t>(end - digits - 1));
        out.push_back(c);
    });
}

void appendRunLengthCigar(std::string &out, const std::string &backtrace) {
    char digits[16];
    unsigned int run = 0;
    char state = 0;
    auto flush = [&]() {
        if (run > 0) {
            char *end = Itoa::u32toa_sse2(run, digits);
            out.append(digits, static_cast<size_t>(end - digits - 1));
            out.push_back(state);
        }
    };
    forEachRun(backtrace, [&](unsigned int count, char c) {
        if (c != state) {
            flush();
            state = c;
            run = 0;
        }
        run += count;
    });
    flush();
}

float positiveFraction(const std::string &plainBacktrace, const std::string &queryRow, const std::string &targetRow,
                       const BaseMatrix &matrix) {
    unsigned int positives = 0;
    unsigned int columns = 0;
    // Letters the matrix does not know score as its last code (X or N).
    const unsigned int last = static_cast<unsigned int>(matrix.alphabetSize - 1);
    auto code = [&matrix, last](char letter) {
        const unsigned int c = matrix.letterToCode[static_cast<unsigned char>(letter)];
        return c < last ? c : last;
    };
    size_t column = 0;
    for (char c : plainBacktrace) {
        if (c != 'M' && c != 'I' && c != 'D') {
            continue;
        }
        if (c == 'M' && column < queryRow.size() && column < targetRow.size()) {
            positives += matrix.scoreMatrix[code(queryRow[column])][code(targetRow[column])] > 0;
            columns++;
        }
        column++;
    }
    return columns == 0 ? 0.0f : static_cast<float>(positives) / static_cast<float>(columns);
}
