// Piece-to-contig mapping and chaining of alignment results.
#include "result/OrfOffsets.h"

#include "DBReader.h"
#include "ResultEntry.h"
#include "result/ResultLines.h"

#include <algorithm>
#include <string>
#include <climits>

namespace {
// Positions of a contig of known length (a start of -1 was not computed); a
// wrapped record may run into the contig's second copy.
bool insideContig(int start, int end, size_t contigLength, bool wrapped = false) {
    const size_t positions = wrapped ? 2 * contigLength : contigLength;
    return contigLength == ResultEntry::UnknownLength ||
           (start >= -1 && end >= 0 && static_cast<size_t>(std::max(start, end)) < positions);
}

// A piece's start and end positions on its contig: from + scale * s and
// from + scale * e + extra (minus strand: from - ...), extra covering the
// last codon of a translated end. A start of -1 (a score-only alignment
// computes only the ends) is no position and stays -1: mapped, it would
// read as a computed start before the piece, or off the contig's start.
void mapOntoContig(int &start, int &end, int from, bool plus, int scale, int extra) {
    if (start != -1) {
        start = plus ? from + scale * start : from - scale * start;
    }
    end = plus ? from + scale * end + extra : from - scale * end - extra;
}

// A wrapped record of a minus-strand piece counts down from the contig's
// first copy into the copy before it; it is moved one contig length up, so
// that it lies on the doubled contig like a wrapped plus-strand record. Its
// start is known to be computed or not from the piece's record: the first
// letter of the piece's second copy maps to -1, which is a position here.
void keepOnDoubledContig(int &start, int &end, bool startComputed, size_t contigLength) {
    const int low = startComputed ? std::min(start, end) : end;
    if (contigLength != ResultEntry::UnknownLength && contigLength <= INT_MAX / 2 && low < 0) {
        start += startComputed ? static_cast<int>(contigLength) : 0;
        end += static_cast<int>(contigLength);
    }
}
} // namespace

void updateOffset(const PieceEntry &entry, std::vector<Matcher::result_t> &results, const Orf::SequenceLocation *qloc,
                  DBReader<unsigned int> &targetPieceHeaders, bool mapTarget, bool nucleotideSearch, int thread) {
    const int scale = nucleotideSearch ? 1 : 3;
    const int endExtra = nucleotideSearch ? 0 : 2;
    for (const char *line = entry.data; *line != '\0';) {
        const size_t targetLength =
            entry.targetPieces == nullptr
                ? ResultEntry::UnknownLength
                : ResultEntry::lengthOf(*entry.targetPieces, Matcher::parseTargetKey(line, entry.key, entry.dbName));
        results.push_back(
            ResultEntry::parseRecord(line, true, entry.key, entry.dbName, entry.queryLength, targetLength,
                                     nucleotideSearch ? ResultEntry::WrappedQuery : ResultEntry::PlainRecords));
        Matcher::result_t &r = results.back();
        r.queryOrfStartPos = -1;
        r.queryOrfEndPos = -1;
        r.dbOrfStartPos = -1;
        r.dbOrfEndPos = -1;
        if (qloc == nullptr || mapTarget) {
            const char *header = targetPieceHeaders.getDataByDBKey(r.dbKey, thread);
            const Orf::SequenceLocation t = Orf::parseOrfHeader(header);
            bool mapped = true;
            if (t.id != UINT32_MAX) {
                const int f = static_cast<int>(t.from);
                r.dbKey = t.id;
                r.dbOrfStartPos = f;
                r.dbOrfEndPos = static_cast<int>(t.to);
                mapOntoContig(r.dbStartPos, r.dbEndPos, f, t.strand == Orf::STRAND_PLUS, scale, endExtra);
            } else if (!nucleotideSearch) {
                // A whole target aligned translated: codons to nucleotides.
                mapOntoContig(r.dbStartPos, r.dbEndPos, 0, true, scale, endExtra);
            } else {
                mapped = false;
            }
            if (mapped && entry.targetContigs != nullptr &&
                !insideContig(r.dbStartPos, r.dbEndPos, ResultEntry::lengthOf(*entry.targetContigs, r.dbKey))) {
                ResultEntry::refuse(line, entry.key, entry.dbName,
                                    "maps outside target sequence " + std::to_string(r.dbKey));
            }
        }
        // The LCA search's second pass writes the best hit's region, not the
        // piece, in the query fields of records without backtrace: those
        // positions have no place on the piece's contig and stay as they are.
        const bool otherQuery = entry.queryLength != ResultEntry::UnknownLength &&
                                static_cast<size_t>(r.qLen) != entry.queryLength && r.backtrace.empty();
        if (qloc != nullptr && otherQuery) {
            r.queryOrfStartPos = static_cast<int>(qloc->from);
            r.queryOrfEndPos = static_cast<int>(qloc->to);
        } else if (qloc != nullptr) {
            // Wrapped scoring aligns a nucleotide query piece doubled.
            const bool wrapped = nucleotideSearch && std::max(r.qStartPos, r.qEndPos) >= r.qLen;
            const bool startComputed = r.qStartPos != -1;
            const int from = static_cast<int>(qloc->from);
            r.queryOrfStartPos = from;
            r.queryOrfEndPos = static_cast<int>(qloc->to);
            mapOntoContig(r.qStartPos, r.qEndPos, from, qloc->strand == Orf::STRAND_PLUS, scale, endExtra);
            if (wrapped) {
                keepOnDoubledContig(r.qStartPos, r.qEndPos, startComputed, entry.queryContigLength);
            }
            if (!insideContig(r.qStartPos, r.qEndPos, entry.queryContigLength, wrapped)) {
                ResultEntry::refuse(line, entry.key, entry.dbName,
                                    "maps outside query sequence " + std::to_string(qloc->id));
            }
        }
        line = ResultLines::lineEnd(line);
    }
}

void updateLengths(std::vector<Matcher::result_t> &results, unsigned int qLen, DBReader<unsigned int> *targetLengths) {
    for (Matcher::result_t &r : results) {
        if (qLen != UINT32_MAX) {
            r.qLen = static_cast<int>(qLen);
        }
        if (targetLengths != nullptr) {
            r.dbLen = static_cast<int>(targetLengths->getSeqLen(targetLengths->getId(r.dbKey)));
        }
    }
}

namespace {
struct Span {
    int qmin, qmax, dbmin, dbmax;
    bool qReverse, dbReverse;
    explicit Span(const Matcher::result_t &h)
        : qmin(std::min(h.qStartPos, h.qEndPos)), qmax(std::max(h.qStartPos, h.qEndPos)),
          dbmin(std::min(h.dbStartPos, h.dbEndPos)), dbmax(std::max(h.dbStartPos, h.dbEndPos)),
          qReverse(h.qStartPos > h.qEndPos), dbReverse(h.dbStartPos > h.dbEndPos) {}
    int diagonal() const { return qmin - dbmin; }
};
} // namespace

namespace {
// A hit without gaps: a path of aligned pairs only, or, without a path,
// spans of one length.
bool gapless(const Matcher::result_t &h) {
    if (!h.backtrace.empty()) {
        return h.backtrace.find_first_of("ID") == std::string::npos;
    }
    return std::abs(h.qEndPos - h.qStartPos) == std::abs(h.dbEndPos - h.dbStartPos);
}
} // namespace

void chainAlignmentHits(std::vector<Matcher::result_t> &results, std::vector<Matcher::result_t> &chained) {
    if (results.size() < 2) {
        chained.insert(chained.end(), results.begin(), results.end());
        return;
    }
    std::stable_sort(results.begin(), results.end(), Matcher::compareHitsByPosAndStrand);
    // The open region holds forward spans while open and its strands apart;
    // its values are those of its best hit.
    Matcher::result_t region;
    bool open = false;
    bool qReverse = false;
    bool dbReverse = false;
    bool regionGapless = false;
    int diagonal = 0;
    auto close = [&]() {
        if (regionGapless) {
            // a gapless region is as long as its spans
            region.alnLength = region.qEndPos - region.qStartPos + 1;
            if (!region.backtrace.empty()) {
                region.backtrace = std::to_string(region.alnLength) + "M";
            }
        }
        if (qReverse) {
            std::swap(region.qStartPos, region.qEndPos);
        }
        if (dbReverse) {
            std::swap(region.dbStartPos, region.dbEndPos);
        }
        chained.push_back(region);
        open = false;
    };
    for (const Matcher::result_t &h : results) {
        const Span s(h);
        if (open) {
            const bool sameRun = h.dbKey == region.dbKey && s.qReverse == qReverse && s.dbReverse == dbReverse &&
                                 s.diagonal() == diagonal;
            const bool continues = region.dbEndPos >= s.dbmin && s.dbmax >= region.dbEndPos &&
                                   region.qEndPos >= s.qmin && s.qmax >= region.qEndPos;
            const bool within = region.qStartPos <= s.qmin && s.qmax <= region.qEndPos &&
                                region.dbStartPos <= s.dbmin && s.dbmax <= region.dbEndPos;
            const bool bothGapless = regionGapless && gapless(h);
            if (sameRun && continues && bothGapless) {
                // one gapless run of the diagonal: the union of the spans
                const int qmin = std::min(region.qStartPos, s.qmin), qmax = std::max(region.qEndPos, s.qmax);
                const int dbmin = std::min(region.dbStartPos, s.dbmin), dbmax = std::max(region.dbEndPos, s.dbmax);
                if (h.score > region.score) {
                    region = h;
                }
                region.qStartPos = qmin;
                region.qEndPos = qmax;
                region.dbStartPos = dbmin;
                region.dbEndPos = dbmax;
                continue;
            }
            if (sameRun && within && h.score <= region.score) {
                // found again inside a better hit: nothing new
                continue;
            }
            close();
        }
        region = h;
        region.qStartPos = s.qmin;
        region.qEndPos = s.qmax;
        region.dbStartPos = s.dbmin;
        region.dbEndPos = s.dbmax;
        qReverse = s.qReverse;
        dbReverse = s.dbReverse;
        regionGapless = gapless(h);
        diagonal = s.diagonal();
        open = true;
    }
    close();
}
