// SAM records and the HTML result page of convertalis (--format-mode 1 and 3).
// The SAM header lists every target once, in the order the alignment
// database first names it; the page is a fixed viewer followed by one script
// array literal of query records that the viewer's render() shows.
#include "result/ConvertRun.h"

#include "DBWriter.h"
#include "Debug.h"
#include "Orf.h"
#include "ResultEntry.h"
#include "Util.h"
#include "embedded_data.h"
#include "result/AlignmentRows.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <zstd.h>

// Scans the entries in index order and writes a target's @SQ line when its key first turns up. All
// pieces go out through thread 0 between one writeStart and one writeEnd, so they form a single
// record under key 0.
void writeSamHeader(const ConvertRun &run, DBReader<unsigned int> &alignments, DBWriter &writer) {
    // One flag per possible key; the last key is itself valid, so a last key of 9 needs 10 slots.
    std::vector<unsigned char> seen(static_cast<size_t>(run.targetSeqs->getLastKey()) + 1, 0);
    writer.writeStart(0);
    const char first[] = "@HD\tVN:1.4\tSO:queryname\n";
    // sizeof counts the literal's closing NUL, which must not reach the output.
    writer.writeAdd(first, sizeof(first) - 1, 0);
    std::string line;
    for (size_t i = 0; i < alignments.getSize(); ++i) {
        const char *data = ResultEntry::read(alignments, i, 0);
        while (*data != '\0') {
            char keyText[256];
            Util::parseKey(data, keyText);
            const unsigned int key = static_cast<unsigned int>(strtoul(keyText, nullptr, 10));
            // The size test comes first so that seen is not read past its end; a key above the
            // last one goes on to the lookup.
            if (key >= seen.size() || seen[key] == 0) {
                // A key the target database lacks ends the run in the reader.
                const size_t length = run.targetSeqs->getSeqLen(run.targetSeqs->getId(key));
                const size_t headerId = run.targetHeaders->getId(key);
                const std::string accession = Util::parseFastaHeader(run.targetHeaders->getData(headerId, 0));
                seen[key] = 1;
                line.clear();
                appendFormat(line, "@SQ\tSN:%s\tLN:%zu\n", accession.c_str(), length);
                writer.writeAdd(line.data(), line.size(), 0);
            }
            // Only the key at the start of the line matters here, so the rest is skipped up to the
            // next line or the end of the entry.
            while (*data != '\n' && *data != '\0') {
                ++data;
            }
            if (*data == '\n') {
                ++data;
            }
        }
    }
    writer.writeEnd(0, 0, false, false);
}

// Appends the eleven mandatory SAM columns, then the score and edit distance as tags. The mate
// columns and the base qualities are not known here and get SAM's placeholders.
void appendSamRecord(const ConvertRun &run, ConvertScratch &scratch, const QueryView &query, const TargetView &target,
                     const Matcher::result_t &r, const HitCounts &counts, bool secondary, std::string &out) {
    const int raw = rawScore(*run.evaluer, r.score);
    // Flag 16 marks the reverse strand, shown by a query end that is not beyond the start, and 256
    // a secondary alignment; a secondary hit on the reverse strand gets 272.
    const int flag = (r.qEndPos <= r.qStartPos ? 16 : 0) | (secondary ? 256 : 0);
    // Stored positions count from 0 and SAM's from 1, hence the + 1.
    appendFormat(out, "%s\t%d\t%s\t%d\t%d\t", query.accession.c_str(), flag, target.accession.c_str(), r.dbStartPos + 1,
                 mappingQuality(raw));
    // SAM needs counted runs; a plain stored backtrace is written counted too.
    scratch.cigar.clear();
    // One column of a translated alignment covers a codon of the nucleotide query, so run lengths
    // are tripled to count nucleotides: 10M becomes 30M.
    if (run.queryNucl && run.translated) {
        appendTripledCigar(scratch.cigar, Matcher::compressAlignment(Matcher::uncompressAlignment(r.backtrace)));
    } else {
        appendRunLengthCigar(scratch.cigar, r.backtrace);
    }
    out.append(scratch.cigar);
    out.append("\t*\t0\t0\t");
    // The aligned query segment; with wrapped scoring it may run on into the
    // query's second copy, whose letters are the query's again.
    const int start = std::min(r.qStartPos, r.qEndPos);
    // Both ends are inclusive and may come in either order: start 29 and end 0 give 30 letters
    // from position 0.
    const size_t n = static_cast<size_t>(std::abs(r.qEndPos - r.qStartPos)) + 1;
    const size_t positions = wrappedQueryRow(run, query, r) ? 2 * query.seqLen : query.seqLen;
    // This must precede the copy below, which indexes query.seq unchecked. With 100 letters and
    // wrapping, start 90 and n 20 pass, because 110 is within 200.
    if (query.seq == nullptr || start < 0 || static_cast<size_t>(start) + n > positions) {
        Debug(Debug::ERROR) << "The alignment in " << run.alignmentPath << " reaches outside the query sequence (start "
                            << start << ", length " << query.seqLen << ").\n";
        EXIT(EXIT_FAILURE);
    }
    std::string &segment = scratch.reverseComplement;
    segment.clear();
    for (size_t p = static_cast<size_t>(start); p < static_cast<size_t>(start) + n; ++p) {
        // Positions past the end fold back onto the first copy: with 100 letters, position 105
        // reads letter 5.
        segment.push_back(query.seq[p < query.seqLen ? p : p - query.seqLen]);
    }
    // SAM gives the sequence as it reads along the forward target strand, so a reverse hit is
    // turned round and complemented: ACCG becomes CGGT. Protein letters have no complement and
    // stay as they are.
    if (r.qEndPos <= r.qStartPos && run.queryNucl) {
        std::reverse(segment.begin(), segment.end());
        for (char &c : segment) {
            c = static_cast<char>(Orf::iupacReverseComplementTable[static_cast<unsigned char>(c)]);
        }
    }
    out.append(segment);
    // NM is SAM's edit distance: mismatched, inserted and deleted columns.
    appendFormat(out, "\t*\tAS:i:%d\tNM:i:%u\n", raw, counts.mismatch + counts.inserted + counts.deleted);
}

// Unpacks the embedded page, writes it and then opens the script's array. The query records must
// follow it, and writePageClosing ends the array.
void writePagePrelude(DBWriter &writer) {
    const unsigned long long size =
        ZSTD_getFrameContentSize(result_viz_prelude_html_zst, result_viz_prelude_html_zst_len);
    // Both codes are huge values of the same unsigned type, so they must be caught before the size
    // is used to allocate the buffer.
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) {
        Debug(Debug::ERROR) << "The embedded result page is damaged.\n";
        EXIT(EXIT_FAILURE);
    }
    std::vector<char> page(static_cast<size_t>(size));
    const size_t got =
        ZSTD_decompress(page.data(), page.size(), result_viz_prelude_html_zst, result_viz_prelude_html_zst_len);
    // A result shorter than the announced size also counts as damage, since the rest of the buffer
    // would be zeros.
    if (ZSTD_isError(got) || got != page.size()) {
        Debug(Debug::ERROR) << "The embedded result page is damaged.\n";
        EXIT(EXIT_FAILURE);
    }
    writer.writeData(page.data(), page.size(), 0, 0, false, false);
    // The 16 is the length of this literal without its NUL and must change with the text.
    writer.writeData("<script>render([", 16, 0, 0, false, false);
}

// The prelude goes through thread 0 and this through the last thread, so the page holds together
// if the output is joined in thread order.
void writePageClosing(DBWriter &writer) {
    writer.writeData("]);</script>", 12, 0, writer.getThreads() - 1, false, false);
}

namespace {
// Script string content: quotation marks, backslashes and control characters
// escaped as JSON does, "<" as \u003c so no value can close the script.
void appendEscaped(std::string &out, const char *text, size_t length) {
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test for control
        // characters and index hex out of range. As unsigned values they are copied unchanged,
        // which keeps UTF-8 text whole.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            if (c < 0x20 || c == '<' || c == 0x7f) {
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
}

void appendEscaped(std::string &out, const std::string &text) {
    appendEscaped(out, text.data(), text.size());
}
} // namespace

// Opens one query's object and its list of hits. appendHtmlHit adds to that list and
// appendHtmlQueryClosing ends it; a query without letters at hand gets an empty sequence string.
void appendHtmlQueryOpening(const QueryView &query, std::string &out) {
    out.append("{\"query\": {\"accession\": \"");
    appendEscaped(out, query.accession);
    out.append("\",\"sequence\": \"");
    if (query.seq != nullptr) {
        appendEscaped(out, query.seq, query.seqLen);
    }
    out.append("\"}, \"alignments\": [\n");
}

void appendHtmlQueryClosing(std::string &out) {
    // The comma also follows the last record, which a JavaScript array literal permits but strict
    // JSON does not.
    out.append("]},\n");
}

// Appends one hit as an object with 1-based positions and the two aligned rows as text. Names and
// rows pass through appendEscaped; the numbers need no escaping.
void appendHtmlHit(const ConvertRun &run, ConvertScratch &scratch, const QueryView &query, const TargetView &target,
                   const Matcher::result_t &r, const HitCounts &counts, std::string &out) {
    out.append("{\"target\": \"");
    appendEscaped(out, target.accession);
    appendFormat(out,
                 "\", \"seqId\": %1.3f, \"alnLen\": %d, \"mismatch\": %d, \"gapopen\": %d, \"qStartPos\": %d, "
                 "\"qEndPos\": %d, \"dbStartPos\": %d, \"dbEndPos\": %d, \"eval\": %.2E, \"score\": ",
                 counts.identity, static_cast<int>(counts.alnLength), static_cast<int>(counts.mismatch),
                 static_cast<int>(counts.gapOpen), r.qStartPos + 1, r.qEndPos + 1, r.dbStartPos + 1, r.dbEndPos + 1,
                 r.eval);
    appendScore(out, r);
    appendFormat(out, ", \"qLen\": %d, \"dbLen\": %d, \"qAln\": \"", r.qLen, r.dbLen);
    // One backtrace drives both rows, so their columns stay in step.
    const std::string plain = rowBacktrace(r);
    scratch.row.clear();
    appendQueryRow(run, query, r, plain, scratch.row);
    appendEscaped(out, scratch.row);
    out.append("\", \"dbAln\": \"");
    // The row buffer is shared, so without this the target row would begin with the query row.
    scratch.row.clear();
    appendTargetRow(run, target, r, plain, scratch.row);
    appendEscaped(out, scratch.row);
    out.append("\" },\n");
}
