// Tab-separated output of convertalis: the chosen columns and the two fixed
// layouts, plus the target reader, the counts of a hit and the checked
// alignment rows shared with the SAM and HTML outputs.
#include "result/ConvertRun.h"

#include "BaseMatrix.h"
#include "Debug.h"
#include "Itoa.h"
#include "MappingReader.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "Sequence.h"
#include "Util.h"
#include "result/AlignmentRows.h"
#include "result/TaxonColumns.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <iterator>

// Turns one hit into a line of text, and supplies the target reader, the counts and the checked
// rows this needs. readTarget fetches the header and, on request, the letters; measureHit derives
// the counts from the backtrace and those letters; appendColumns or appendFixedLine then prints
// both. Letters are read only after a bounds check, and failOutside ends the run when a hit does
// not fit its sequences. Views of profile targets point into the ConvertScratch strings, so a
// target must be printed before the same scratch reads the next one. Output functions append to
// the text and leave what it already holds.
void appendFormat(std::string &out, const char *format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    // A formatting error leaves the output unchanged.
    if (n < 0) {
        return;
    }
    // vsnprintf returns the full length without the NUL, so 511 characters still fit the buffer,
    // while 512 would have been cut and take the longer way below.
    if (static_cast<size_t>(n) < sizeof(small)) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t at = out.size();
    // Makes room for the text and the NUL that vsnprintf writes; the last resize drops that extra
    // byte again.
    out.resize(at + static_cast<size_t>(n) + 1);
    // The first vsnprintf has used up the argument list, so it has to be started anew before the
    // second pass.
    va_start(args, format);
    vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    out.resize(at + static_cast<size_t>(n));
}

// For a plain sequence the result points at the reader's data, consensus is left empty and own is
// not touched. For a profile it points into consensus and is valid only until that string changes.
const char *sequenceLetters(DBReader<unsigned int> &reader, const BaseMatrix &matrix, bool profile, unsigned int key,
                            int thread, std::string &consensus, size_t &length, std::string *own) {
    const size_t id = reader.getId(key);
    const char *data = reader.getData(id, thread);
    consensus.clear();
    if (!profile) {
        length = reader.getSeqLen(id);
        return data;
    }
    Sequence::extractProfileConsensus(data, reader.getEntryLen(id), matrix, consensus);
    if (own != nullptr) {
        // The caller reuses this string from hit to hit, so the previous profile's sequence must
        // go first.
        own->clear();
        Sequence::extractProfileSequence(data, reader.getEntryLen(id), matrix, *own);
    }
    length = consensus.size();
    return consensus.c_str();
}

const char *headerText(DBReader<unsigned int> &reader, unsigned int key, int thread, size_t &length) {
    const size_t id = reader.getId(key);
    length = reader.getSeqLen(id);
    return reader.getData(id, thread);
}

// Without letters, seq and compared stay null with length 0; a later call that needs them, such as
// appendTargetRow, then ends the run through failOutside.
TargetView readTarget(const ConvertRun &run, ConvertScratch &scratch, unsigned int dbKey, int thread, bool letters) {
    TargetView t;
    t.header = headerText(*run.targetHeaders, dbKey, thread, t.headerLen);
    t.accession = Util::parseFastaHeader(t.header);
    if (letters) {
        // The profile's own sequence is needed only for counting identities: seq holds the
        // consensus that is printed, compared the letters that measureHit looks at. In the other
        // cases both point to the same text.
        const bool own = run.targetProfile && run.countIdentities;
        t.seq = sequenceLetters(*run.targetSeqs, *run.matrix, run.targetProfile, dbKey, thread, scratch.targetConsensus,
                                t.seqLen, own ? &scratch.targetProfileSequence : nullptr);
        t.compared = own ? scratch.targetProfileSequence.c_str() : t.seq;
        t.comparedLen = own ? scratch.targetProfileSequence.size() : t.seqLen;
    }
    return t;
}

namespace {
// Must not return: callers go on to use the pointer and offset that have just failed their check.
// The position is printed as passed, counted from 0.
[[noreturn]] void failOutside(const ConvertRun &run, const char *what, long position, size_t seqLen) {
    quelmoFatal("The alignment in " + run.alignmentPath + " reaches outside the " + what + " sequence (position " +
                std::to_string(position) + ", length " + std::to_string(seqLen) +
                "). The alignment database does not belong to " + run.queryPath + " and " + run.targetPath + ".\n");
}
} // namespace

// Either branch yields one character per column, the form that rowResidueCount and printRow walk.
std::string rowBacktrace(const Matcher::result_t &r) {
    return ResultEntry::countsNucleotides(r) ? ResultEntry::residueColumns(r.backtrace)
                                             : Matcher::uncompressAlignment(r.backtrace);
}

bool wrappedQueryRow(const ConvertRun &run, const QueryView &query, const Matcher::result_t &r) {
    // The larger end is tested because a reverse hit has its start above its end. For a query of
    // 100 letters, a hit from 90 to 120 lies on the doubled query, one from 90 to 99 does not.
    return run.queryNucl && !run.translated && static_cast<size_t>(std::max(r.qStartPos, r.qEndPos)) >= query.seqLen;
}

namespace {
// The common path of both rows: count the residues, check the span, then print. Nothing is
// appended when the check fails.
void appendRow(const ConvertRun &run, const char *seq, size_t seqLen, int offset, bool targetRow, bool reverse,
               bool translate, bool wrapped, const std::string &plainBacktrace, std::string &out) {
    const size_t residues = rowResidueCount(plainBacktrace, targetRow);
    // A negative offset passes only with zero residues; the cast below is then harmless, since
    // printRow reads no letter for a row of gaps.
    if (seq == nullptr || !rowFitsSequence(seqLen, offset, residues, reverse, translate, wrapped)) {
        failOutside(run, targetRow ? "target" : "query", offset, seqLen);
    }
    // The wrap length is the plain sequence length, not the doubled one, because printRow
    // subtracts it from positions past the end.
    printSeqBasedOnAln(out, seq, static_cast<unsigned int>(offset), plainBacktrace, targetRow, reverse, translate,
                       *run.translateNucl, wrapped ? seqLen : 0);
}
} // namespace

void appendQueryRow(const ConvertRun &run, const QueryView &query, const Matcher::result_t &r,
                    const std::string &plainBacktrace, std::string &out) {
    // The strand follows from the order of the positions: 8 to 0 is reverse, 0 to 8 forward, and
    // equal positions count as forward. The walk begins at qStartPos in both directions.
    appendRow(run, query.seq, query.seqLen, r.qStartPos, false, r.qStartPos > r.qEndPos,
              run.queryNucl && run.translated, wrappedQueryRow(run, query, r), plainBacktrace, out);
}

void appendTargetRow(const ConvertRun &run, const TargetView &target, const Matcher::result_t &r,
                     const std::string &plainBacktrace, std::string &out) {
    // A target row is never wrapped; only the query is doubled.
    appendRow(run, target.seq, target.seqLen, r.dbStartPos, true, r.dbStartPos > r.dbEndPos,
              run.targetNucl && run.translated, false, plainBacktrace, out);
}

namespace {
// The residues the aligner gave a translated side: the codons of the ORF the
// search cut from it (its span on the sequence), else of the whole sequence.
size_t orfResidues(int orfStart, int orfEnd, size_t length) {
    // A negative position means that the hit carries no ORF; the whole length then counts, with an
    // incomplete last codon dropped: 100 letters give 33 residues.
    if (orfStart < 0 || orfEnd < 0) {
        return length / 3;
    }
    // The absolute difference covers ORFs on either strand: 299 to 0 spans 300 letters, so 100
    // residues.
    return static_cast<size_t>(std::abs(orfEnd - orfStart) + 1) / 3;
}
} // namespace

HitCounts measureHit(const ConvertRun &run, const QueryView &query, const TargetView &target,
                     const Matcher::result_t &r) {
    HitCounts h = countHit(r);
    // The counts from countHit stand as they are when the run shows no identities or the hit has
    // no backtrace to pair letters with.
    if (!run.countIdentities || r.backtrace.empty()) {
        return h;
    }
    // Matches and insertions consume query letters, matches and deletions target letters, the same
    // split as in rowResidueCount.
    const size_t queryResidues = h.matched + h.inserted;
    const size_t targetResidues = h.matched + h.deleted;
    // Spans include both ends, hence the + 1. A hit with 10 matched columns from 0 to 29 covers 30
    // letters, not 10, and is left uncounted.
    if (run.kindFromSpans && (queryResidues != static_cast<size_t>(std::abs(r.qEndPos - r.qStartPos)) + 1 ||
                              targetResidues != static_cast<size_t>(std::abs(r.dbEndPos - r.dbStartPos)) + 1)) {
        // not one letter per column: a translated hit, whose codons this
        // nucleotide conversion cannot read; its identity stays the stored one
        return h;
    }
    // a --search-type 4 hit of whole codons is compared codon by codon
    const bool codons = run.codonColumns && h.wholeCodons;
    // Uses compared, not seq, so that a profile is counted on its own sequence and not on the
    // consensus that the columns print.
    AlignedSide q = alignedSide(query.compared, query.comparedLen, r.qStartPos, r.qEndPos,
                                run.queryNucl && run.translated, wrappedQueryRow(run, query, r));
    AlignedSide t = alignedSide(target.compared, target.comparedLen, r.dbStartPos, r.dbEndPos,
                                run.targetNucl && run.translated, false);
    // Both sides are checked before countIdentities walks their letters.
    if (q.letters == nullptr || !rowFitsSequence(q.length, q.start, queryResidues, q.reverse, q.translate, q.wrapped)) {
        failOutside(run, "query", q.start, q.length);
    }
    if (t.letters == nullptr || !rowFitsSequence(t.length, t.start, targetResidues, t.reverse, t.translate, false)) {
        failOutside(run, "target", t.start, t.length);
    }
    LetterCodes codes;
    codes.matrix = run.matrix;
    codes.complementCodes = run.complementCodes;
    codes.translateNucl = run.translateNucl;
    // Must come after the checks above. The runs of such a hit count nucleotides, so 30 matched
    // columns need 30 letters; with translate already set, rowFitsSequence would ask for 90.
    if (codons) {
        q.translate = true;
        t.translate = true;
        codes.matrix = run.codonMatrix;
    }
    // Also reached by the codon hits, whose translate flag was set just above.
    if (q.translate) {
        q.residues = orfResidues(r.queryOrfStartPos, r.queryOrfEndPos, q.length);
    }
    if (t.translate) {
        t.residues = orfResidues(r.dbOrfStartPos, r.dbOrfEndPos, t.length);
    }
    countIdentities(r, q, t, codes, codons, h);
    return h;
}

namespace {
inline void appendUnsigned(std::string &out, unsigned int v) {
    char buffer[16];
    char *end = Itoa::u32toa_sse2(v, buffer);
    // The returned end lies one past the terminating NUL, so one more is taken off: for 42 the
    // distance is 3 and two characters are appended.
    out.append(buffer, static_cast<size_t>(end - buffer - 1));
}

inline void appendSigned(std::string &out, int v) {
    // Room for the longest value, -2147483648, with its 11 characters and the NUL.
    char buffer[16];
    char *end = Itoa::i32toa_sse2(v, buffer);
    out.append(buffer, static_cast<size_t>(end - buffer - 1));
}

inline void appendFixed3(std::string &out, float v) {
    fmt::format_to(std::back_inserter(out), "{:.3f}", v);
}

// The first `length` letters of a sequence; a length beyond the data is refused.
void appendPrefix(const ConvertRun &run, const char *what, const char *seq, size_t seqLen, int length,
                  std::string &out) {
    // The length comes from the result line, the letters from the database. A shorter length cuts
    // the sequence, a longer one ends the run, and the message then shows that length as the
    // position.
    if (length < 0 || seq == nullptr || static_cast<size_t>(length) > seqLen) {
        failOutside(run, what, length, seqLen);
    }
    out.append(seq, static_cast<size_t>(length));
}

const std::string &setName(const std::map<unsigned int, std::string> &table, unsigned int set) {
    // Static, so that the reference returned for an unknown set stays valid after the call.
    static const std::string empty;
    auto it = table.find(set);
    return it == table.end() ? empty : it->second;
}

unsigned int setOf(const std::map<unsigned int, unsigned int> &table, unsigned int key) {
    auto it = table.find(key);
    // A key that is not in the table counts as set 0; the set name columns then look up the name
    // stored for 0.
    return it == table.end() ? 0 : it->second;
}
} // namespace

void appendScore(std::string &out, const Matcher::result_t &r) {
    // NaN marks a hit without a stored real score; the integer score is printed for it.
    if (std::isnan(r.realScore)) {
        appendSigned(out, r.score);
    } else {
        fmt::format_to(std::back_inserter(out), "{:.3E}", r.realScore);
    }
}

// Writes the fields in the order of run.columns, with a tab before each one but the first, so a
// column that prints nothing still keeps its place in the line.
void appendColumns(const ConvertRun &run, ConvertScratch &scratch, const QueryView &query, const TargetView &target,
                   const Matcher::result_t &r, const HitCounts &counts, std::string &out) {
    // Stays 0 when the run has no taxonomy mapping.
    unsigned int taxon = 0;
    if (run.taxonMapping != nullptr) {
        taxon = run.taxonMapping->lookup(r.dbKey);
    }
    std::string plain;
    bool expanded = false;
    // Expands the backtrace at the first column that needs it and keeps it for the rest of the
    // hit: qaln, taln and ppos together cost one expansion, other columns none.
    auto plainBacktrace = [&]() -> const std::string & {
        if (!expanded) {
            plain = rowBacktrace(r);
            expanded = true;
        }
        return plain;
    };
    for (size_t i = 0; i < run.columns.size(); ++i) {
        if (i > 0) {
            out.push_back('\t');
        }
        switch (run.columns[i]) {
        case FormatColumn::QUERY:
            out.append(query.accession);
            break;
        case FormatColumn::TARGET:
            out.append(target.accession);
            break;
        case FormatColumn::EVALUE:
            fmt::format_to(std::back_inserter(out), "{:.3E}", r.eval);
            break;
        case FormatColumn::GAPOPEN:
            appendUnsigned(out, counts.gapOpen);
            break;
        case FormatColumn::PIDENT:
            // identity is a fraction: 0.875 prints as 87.500 here and as 0.875 in the fident
            // column.
            appendFixed3(out, 100.0f * counts.identity);
            break;
        case FormatColumn::FIDENT:
            appendFixed3(out, counts.identity);
            break;
        case FormatColumn::NIDENT:
            appendUnsigned(out, counts.identical);
            break;
        case FormatColumn::QSTART:
            // Positions are held from 0 and printed from 1. A reverse hit keeps its start above
            // its end.
            appendSigned(out, r.qStartPos + 1);
            break;
        case FormatColumn::QEND:
            appendSigned(out, r.qEndPos + 1);
            break;
        case FormatColumn::QLEN:
            appendUnsigned(out, static_cast<unsigned int>(r.qLen));
            break;
        case FormatColumn::TSTART:
            appendSigned(out, r.dbStartPos + 1);
            break;
        case FormatColumn::TEND:
            appendSigned(out, r.dbEndPos + 1);
            break;
        case FormatColumn::TLEN:
            appendUnsigned(out, static_cast<unsigned int>(r.dbLen));
            break;
        case FormatColumn::ALNLEN:
            appendUnsigned(out, counts.alnLength);
            break;
        case FormatColumn::RAW:
            appendSigned(out, rawScore(*run.evaluer, r.score));
            break;
        case FormatColumn::BITS:
            appendScore(out, r);
            break;
        case FormatColumn::CIGAR:
            // Tripled only where a sequence column decided the search kind:
            // letters read for the counts alone leave the cigar as stored.
            if (run.needSequences && run.queryNucl && run.targetNucl && run.translated) {
                // appendTripledCigar adds to the text, so the cigar of the previous hit has to be
                // cleared.
                scratch.cigar.clear();
                appendTripledCigar(scratch.cigar, r.backtrace);
                out.append(scratch.cigar);
            } else {
                out.append(r.backtrace);
            }
            break;
        case FormatColumn::QSEQ:
            appendPrefix(run, "query", query.seq, query.seqLen, r.qLen, out);
            break;
        case FormatColumn::TSEQ:
            appendPrefix(run, "target", target.seq, target.seqLen, r.dbLen, out);
            break;
        case FormatColumn::QHEADER:
            out.append(query.header, query.headerLen);
            break;
        case FormatColumn::THEADER:
            out.append(target.header, target.headerLen);
            break;
        case FormatColumn::QALN:
            appendQueryRow(run, query, r, plainBacktrace(), out);
            break;
        case FormatColumn::TALN:
            appendTargetRow(run, target, r, plainBacktrace(), out);
            break;
        case FormatColumn::QFRAME:
            appendSigned(out, readingFrame(r.qStartPos, r.qEndPos, r.qLen));
            break;
        case FormatColumn::TFRAME:
            appendSigned(out, readingFrame(r.dbStartPos, r.dbEndPos, r.dbLen));
            break;
        case FormatColumn::MISMATCH:
            appendUnsigned(out, counts.mismatch);
            break;
        case FormatColumn::QCOV:
            appendFixed3(out, r.qcov);
            break;
        case FormatColumn::TCOV:
            appendFixed3(out, r.dbcov);
            break;
        case FormatColumn::EMPTY:
            out.push_back('-');
            break;
        case FormatColumn::QSET:
            // Two lookups: from the sequence key to its file number, then from that number to the
            // file name, which is empty when the table lacks it.
            out.append(setName(run.querySetToSource, setOf(run.queryKeyToSet, query.key)));
            break;
        case FormatColumn::QSETID:
            appendUnsigned(out, setOf(run.queryKeyToSet, query.key));
            break;
        case FormatColumn::TSET:
            // The key is taken from the hit, as TargetView does not carry one.
            out.append(setName(run.targetSetToSource, setOf(run.targetKeyToSet, r.dbKey)));
            break;
        case FormatColumn::TSETID:
            appendUnsigned(out, setOf(run.targetKeyToSet, r.dbKey));
            break;
        case FormatColumn::TAXID:
            appendUnsigned(out, taxon);
            break;
        case FormatColumn::TAXNAME:
            appendTaxonName(run.taxonomy, taxon, out);
            break;
        case FormatColumn::TAXLIN:
            appendTaxonLineage(run.taxonomy, taxon, out);
            break;
        case FormatColumn::QORFSTART:
            // ORF positions are printed as stored, without the + 1 of the alignment positions.
            appendSigned(out, r.queryOrfStartPos);
            break;
        case FormatColumn::QORFEND:
            appendSigned(out, r.queryOrfEndPos);
            break;
        case FormatColumn::TORFSTART:
            appendSigned(out, r.dbOrfStartPos);
            break;
        case FormatColumn::TORFEND:
            appendSigned(out, r.dbOrfEndPos);
            break;
        case FormatColumn::PPOS: {
            // The pairs of the qaln and taln rows: translated and
            // complemented as they are shown.
            float fraction = 0.0f;
            // A hit without a backtrace has no pairs to compare and prints 0.000.
            if (!r.backtrace.empty()) {
                // The row functions append, so both rows must start empty.
                scratch.row.clear();
                scratch.targetRow.clear();
                appendQueryRow(run, query, r, plainBacktrace(), scratch.row);
                appendTargetRow(run, target, r, plainBacktrace(), scratch.targetRow);
                fraction = positiveFraction(plainBacktrace(), scratch.row, scratch.targetRow, *run.matrix);
            }
            appendFixed3(out, fraction);
            break;
        }
        }
    }
    out.push_back('\n');
}

void appendFixedLine(const QueryView &query, const TargetView &target, const Matcher::result_t &r,
                     const HitCounts &counts, bool fourteen, std::string &out) {
    const int mismatch = static_cast<int>(counts.mismatch);
    // The identity is printed as a fraction, not as a percentage, and the e-value with two
    // decimals where the evalue column has three. Long accessions are not cut, as appendFormat
    // grows the text when needed.
    appendFormat(out, "%s\t%s\t%1.3f\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.2E\t", query.accession.c_str(),
                 target.accession.c_str(), counts.identity, static_cast<int>(counts.alnLength), mismatch,
                 static_cast<int>(counts.gapOpen), r.qStartPos + 1, r.qEndPos + 1, r.dbStartPos + 1, r.dbEndPos + 1,
                 r.eval);
    // Kept out of the format string because the score may be an integer or a real.
    appendScore(out, r);
    // The two extra columns are the query and target lengths as the result line holds them.
    if (fourteen) {
        appendFormat(out, "\t%d\t%d", r.qLen, r.dbLen);
    }
    out.push_back('\n');
}
