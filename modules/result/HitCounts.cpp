// Per-hit quantities of the result conversion.
#include "result/HitCounts.h"

#include "BaseMatrix.h"
#include "EvalueComputation.h"
#include "Itoa.h"
#include "Orf.h"
#include "ResultEntry.h"
#include "TranslateNucl.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>

namespace {
// Walks the runs of a stored backtrace: onRun(count, letter). A letter
// without a count is one column, as in the plain form, so plain and
// run-length backtraces give the same counts.
template <typename F> void forEachRun(const std::string &backtrace, F onRun) {
    // A count holds only for the letter after it: 12M3IM gives (12, M), (3, I) and (1, M). The
    // flag tells a written 0 from an absent count, and digits with no letter after them are
    // dropped.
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
    // The values follow the field order of HitCounts. The identity starts as the stored seqId and
    // counted as false, which stand unless countIdentities replaces them; wholeCodons starts true
    // only with a backtrace.
    HitCounts h{0, 0, 0, 0, 0, 0, 0, r.seqId, false, !r.backtrace.empty(), false};
    long mismatch;
    if (!r.backtrace.empty()) {
        // Columns of the rows shown: a backtrace counted in nucleotides
        // against an amino-acid side has three per residue column.
        h.nucleotideRuns = ResultEntry::countsNucleotides(r);
        const unsigned int unit = h.nucleotideRuns ? 3 : 1;
        forEachRun(r.backtrace, [&h, unit](unsigned int runLength, char c) {
            // Tested on the stored run length, before the division by unit cuts off a remainder.
            h.wholeCodons = h.wholeCodons && runLength % 3 == 0;
            const unsigned int count = runLength / unit;
            h.alnLength += count;
            if (c == 'M') {
                h.matched += count;
            } else if (c == 'I') {
                h.inserted += count;
                h.gapOpen++;
            } else if (c == 'D') {
                h.deleted += count;
                h.gapOpen++;
            }
        });
        const float product = static_cast<float>(h.alnLength) * r.seqId;
        h.identical = static_cast<unsigned int>(static_cast<double>(product) + 0.5);
        // Signed, because the estimate can exceed the M columns: 100 columns with 10 deletions and
        // seqId 0.95 give 95 identities against 90 matched, so -5, which becomes 0 below.
        mismatch = static_cast<long>(h.matched) - static_cast<long>(h.identical);
    } else {
        h.alnLength = static_cast<unsigned int>(r.alnLength);
        // A start of -1 was not computed and counts as 0, so that side's span is its end position.
        // Spans of 99 and 94 at seqId 0.9 give 9.4, hence 9 mismatches.
        const int qs = r.qStartPos == -1 ? 0 : r.qStartPos;
        const int ds = r.dbStartPos == -1 ? 0 : r.dbStartPos;
        const int span = std::min(std::abs(r.qEndPos - qs), std::abs(r.dbEndPos - ds));
        const float product = static_cast<float>(span) * (1.0f - r.seqId);
        mismatch = static_cast<long>(static_cast<double>(product) + 0.5);
    }
    h.mismatch = mismatch < 0 ? 0 : static_cast<unsigned int>(mismatch);
    return h;
}

AlignedSide alignedSide(const char *letters, size_t length, int start, int end, bool translate, bool wrapped) {
    AlignedSide side;
    side.letters = letters;
    side.length = length;
    side.start = start;
    side.reverse = start > end;
    side.translate = translate;
    side.wrapped = wrapped;
    // Letters of an incomplete last codon do not count: 100 letters are 33 residues.
    side.residues = translate ? length / 3 : length;
    return side;
}

namespace {
// Reads the aligner's code of the residue after `consumed` letters of one side.
class SideCodes {
  public:
    // Keeps references, so the side and the codes must outlive this object. A wrap of 0 switches
    // wrapping off, as for a translated side.
    SideCodes(const AlignedSide &side, const LetterCodes &codes)
        : side(side), codes(codes), last(static_cast<unsigned int>(codes.matrix->alphabetSize - 1)),
          wrap(side.wrapped && !side.translate ? static_cast<long>(side.length) : 0) {}

    // The argument counts letters, not residues, so callers step by 3 on a translated side.
    // Nothing is checked against the length here; the position must be valid beforehand.
    unsigned int at(long consumed) const {
        long p = side.reverse ? side.start - consumed : side.start + consumed;
        // One subtraction is enough for a doubled sequence: with length 100 and start 95, 7
        // consumed letters give position 102, which reads letter 2.
        if (wrap > 0 && p >= wrap) {
            p -= wrap;
        }
        const char *s = side.letters;
        if (!side.translate) {
            const unsigned int c = code(s[p]);
            // the aligner complements the code, not the letter: an
            // ambiguity letter stays the base it was folded to, complemented
            return side.reverse && codes.complementCodes != nullptr
                       ? static_cast<unsigned int>(codes.complementCodes[c])
                       : c;
        }
        if (!side.reverse) {
            return code(codes.translateNucl->translateSingleCodon(s + p));
        }
        // A reverse codon is read downwards: start 9 with 3 letters consumed takes the complements
        // of letters 6, 5 and 4, in that order.
        const char codon[3] = {complement(s[p]), complement(s[p - 1]), complement(s[p - 2])};
        return code(codes.translateNucl->translateSingleCodon(codon));
    }

  private:
    unsigned int code(char letter) const {
        const unsigned int c = codes.matrix->letterToCode[static_cast<unsigned char>(letter)];
        return c < last ? c : last;
    }
    static char complement(char c) {
        return static_cast<char>(Orf::iupacReverseComplementTable[static_cast<unsigned char>(c)]);
    }

    const AlignedSide &side;
    const LetterCodes &codes;
    const unsigned int last;
    const long wrap;
};

// identical / length in thousandths, cut (not rounded) as a result line
// stores an identity; in whole numbers, so an exact thousandth such as
// 29 / 100 stays 0.290 (a float product would cut it to 0.289).
long thousandthsOf(unsigned int identical, size_t length) {
    // Widened to 64 bits before the multiplication, which would overflow 32 bits from 4294968
    // identities on. The length must not be 0; modeIdentity checks that before each call.
    const uint64_t t = static_cast<uint64_t>(identical) * 1000 / length;
    return t >= 1000 ? 1000 : static_cast<long>(t);
}
} // namespace

float modeIdentity(unsigned int identical, unsigned int columns, size_t queryLength, size_t targetLength,
                   float stored) {
    if (columns == 0) {
        return stored;
    }
    const size_t lengths[3] = {columns, std::min(queryLength, targetLength), std::max(queryLength, targetLength)};
    // Rounded, not cut: 0.29 stored as a float lies just below 0.29, and cutting would give 289
    // instead of 290.
    const long held = std::lround(static_cast<double>(stored) * 1000.0);
    long chosen = thousandthsOf(identical, columns);
    bool found = false;
    // All three lengths are tried for an exact match before any may be one thousandth off. With 90
    // identities, 100 columns and lengths 120 and 200 the quotients are 900, 750 and 450; a stored
    // 0.749 matches none exactly, then takes 750 in the second pass.
    for (long slack = 0; slack <= 1 && !found; ++slack) {
        for (size_t length : lengths) {
            if (length > 0 && std::labs(thousandthsOf(identical, length) - held) <= slack) {
                chosen = thousandthsOf(identical, length);
                found = true;
                break;
            }
        }
    }
    return static_cast<float>(static_cast<double>(chosen) / 1000.0);
}

// Needs countHit to have filled h from the same record: nucleotideRuns sets the run unit, and
// matched and alnLength enter the results.
void countIdentities(const Matcher::result_t &r, const AlignedSide &query, const AlignedSide &target,
                     const LetterCodes &codes, bool codons, HitCounts &h) {
    const SideCodes q(query, codes);
    const SideCodes t(target, codes);
    const long queryStep = query.translate ? 3 : 1;
    const long targetStep = target.translate ? 3 : 1;
    const unsigned int unit = codons || h.nucleotideRuns ? 3 : 1;
    long qp = 0;
    long tp = 0;
    // Two nucleotides are identical as the aligner counts them: one base on
    // both sides, never the unknown code (N, X), which the score charges
    // even against itself.
    const unsigned int unknown = codes.complementCodes != nullptr && !query.translate && !target.translate
                                     ? static_cast<unsigned int>(codes.matrix->alphabetSize - 1)
                                     : UINT32_MAX;
    unsigned int identical = 0;
    forEachRun(r.backtrace, [&](unsigned int runLength, char c) {
        const long count = runLength / unit;
        if (c == 'M') {
            for (long k = 0; k < count; ++k) {
                const unsigned int a = q.at(qp);
                identical += a == t.at(tp) && a != unknown;
                qp += queryStep;
                tp += targetStep;
            }
        } else if (c == 'I') {
            // An insertion consumes only query letters and a deletion only target letters; without
            // these steps every later M column would compare shifted residues.
            qp += count * queryStep;
        } else if (c == 'D') {
            tp += count * targetStep;
        }
    });
    // With codons the matched columns are nucleotides, so pairs are scaled to them: 30M with 8 of
    // 10 codon pairs equal gives 24 identical and 6 mismatched columns.
    h.identical = codons ? 3 * identical : identical;
    h.mismatch = h.matched - h.identical;
    const size_t scale = codons ? 3 : 1;
    h.identity = modeIdentity(h.identical, h.alnLength, scale * query.residues, scale * target.residues, r.seqId);
    h.counted = true;
}

int rawScore(const EvalueComputation &evaluer, int bitScore) {
    return static_cast<int>(evaluer.computeRawScoreFromBitScore(bitScore) + 0.5);
}

int readingFrame(int start, int end, int length) {
    // Positions count from 1: starts 1, 2, 3 and 4 give frames 1, 2, 3 and 1. On length 100,
    // reverse starts 100, 99 and 98 give -1, -2 and -3.
    if (start <= end) {
        return ((start - 1) % 3) + 1;
    }
    const unsigned int u = static_cast<unsigned int>(length - start);
    return -static_cast<int>(u % 3 + 1);
}

int mappingQuality(int raw) {
    const double t = 4.343 * static_cast<double>(raw);
    // Decided before the cast, so a huge score cannot overflow the int. Raw 57 gives 247 + 4 =
    // 251, while raw 58 reaches 251.894 and returns 254.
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
        // The returned end lies one past the terminator, so the extra 1 keeps that byte out of the
        // string.
        out.append(digits, static_cast<size_t>(end - digits - 1));
        out.push_back(c);
    });
}

void appendRunLengthCigar(std::string &out, const std::string &backtrace) {
    char digits[16];
    unsigned int run = 0;
    char state = 0;
    auto flush = [&]() {
        // Skips the initial state, where no letter has been seen yet. MMMIIM comes out as 3M2I1M,
        // and 5M3M as 8M.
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
    // A run is otherwise written only when the letter changes, so the last one needs this call.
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
        // Digits are skipped, not read as counts, so a run-length backtrace has to be expanded
        // before it comes here.
        if (c != 'M' && c != 'I' && c != 'D') {
            continue;
        }
        // M columns beyond the end of either row are left out of both the positives and the total.
        if (c == 'M' && column < queryRow.size() && column < targetRow.size()) {
            positives += matrix.scoreMatrix[code(queryRow[column])][code(targetRow[column])] > 0;
            columns++;
        }
        // Gap columns advance too, because the rows hold a character for them: in MMIM the last M
        // reads index 3.
        column++;
    }
    return columns == 0 ? 0.0f : static_cast<float>(positives) / static_cast<float>(columns);
}
