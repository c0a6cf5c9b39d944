// Command `alignall`: aligns every member of a result entry (a group of
// sequence keys) with every member of the same group, both orders and each
// member with itself; one line per accepted pair: the first member's key, a
// tab, and the alignment result line of the second.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Alignment.h"
#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Itoa.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

namespace {
const char ALIGNMENT_MODE_HELP[] =
    "How to compute the alignment:\n0: automatic\n1: only score and end_pos\n2: also start_pos and cov\n3: also seq.id";

// Looks up the internal id for the key and maps the sequence into the given slot. The id is stored
// along with the key because alignGroup later compares ids to recognise a member paired with
// itself.
void mapMember(Sequence &seq, DBReader<unsigned int> &reader, unsigned int key, int thread) {
    const size_t id = reader.getId(key);
    size_t length = 0;
    const char *data = reader.getCheckedSequence(id, thread, length);
    seq.mapSequence(id, key, data, (unsigned int)length);
}

// What one thread keeps: its aligner, two sequence slots and buffers.
struct GroupAligner {
    const Parameters &par;
    const unsigned int swMode;
    Matcher matcher;
    // Two slots are needed because the query has to stay mapped while the inner loop of alignGroup
    // maps one target after another.
    Sequence query;
    Sequence target;
    std::vector<unsigned int> members;
    std::string line;

    // Both slots are built with k-mer size 0 and no spacing: the matcher works on residues, so no
    // k-mers are extracted. Query and target share one type and one matrix, since both come from
    // the same database.
    GroupAligner(const Parameters &par, int seqType, BaseMatrix *matrix, EvalueComputation *evaluer, int gapOpen,
                 int gapExtend, unsigned int swMode)
        : par(par), swMode(swMode),
          matcher(seqType, seqType, (int)par.maxSeqLen, matrix, evaluer, par.compBiasCorr != 0, par.compBiasCorrScale,
                  gapOpen, gapExtend, 0.0f, par.zdrop),
          query(par.maxSeqLen, seqType, matrix, 0, false, par.compBiasCorr != 0),
          target(par.maxSeqLen, seqType, matrix, 0, false, par.compBiasCorr != 0) {
        members.reserve(300);
    }

    // Handles one result entry in two steps: it collects the keys of the group, then runs a double
    // loop over them. The entry is streamed to the writer line by line between writeStart and
    // writeEnd, so a large group does not have to be held in memory as text.
    void alignGroup(DBReader<unsigned int> &seqReader, DBReader<unsigned int> &resultReader, DBWriter &writer,
                    size_t id, unsigned int thread) {
        const unsigned int key = resultReader.getDbKey(id);
        const char *data = resultReader.getData(id, (int)thread);
        // The list is reused between entries, so it must be emptied first or members of the
        // previous group would be paired with this one.
        members.clear();
        for (const char *p = data; *p != '\0';) {
            members.push_back(Matcher::parseTargetKey(p, key, resultReader.getDataFileName()));
            // Only the leading key of a line is used; the rest is skipped. The test for the
            // terminator lets a last line without a newline end the loop cleanly.
            while (*p != '\n' && *p != '\0')
                ++p;
            if (*p == '\n') ++p;
        }
        writer.writeStart(thread);
        for (size_t i = 0; i < members.size(); ++i) {
            mapMember(query, seqReader, members[i], (int)thread);
            // An empty sequence has no alignment: it never reaches the kernel.
            if (query.length == 0) {
                continue;
            }
            // The query is set up once per outer step and reused for the whole inner loop. It must
            // follow mapMember, because it takes the sequence from the slot.
            matcher.initQuery(&query);
            char prefix[16];
            // The returned end lies one past the terminator, so the terminator itself is turned
            // into the tab. Key 42 gives '4', '2', tab and a prefix length of 3; the largest
            // 32-bit key needs 10 digits and the tab, 11 of the 16 bytes.
            char *end = Itoa::u32toa_sse2(members[i], prefix);
            *(end - 1) = '\t';
            const size_t prefixLen = (size_t)(end - prefix);
            // Starting at 0 and not at i gives both orders and the self pair, so the work grows
            // with the square of the group: 300 members mean up to 90000 alignments.
            for (size_t j = 0; j < members.size(); ++j) {
                mapMember(target, seqReader, members[j], (int)thread);
                // The coverage test here uses nothing but the two lengths, so a hopeless pair is
                // dropped before the costly alignment.
                if (target.length == 0 ||
                    !Util::canBeCovered(par.covThr, par.covMode, (float)query.length, (float)target.length)) {
                    continue;
                }
                // Without addSelfMatches a member paired with itself gets no special treatment and
                // must meet the same criteria as the other pairs.
                const bool isIdentity = par.addSelfMatches && query.id == target.id;
                Matcher::result_t res =
                    matcher.getSWResult(&target, INT_MAX, false, par.covMode, par.covThr, par.evalThr, swMode,
                                        (unsigned int)par.seqIdMode, isIdentity, false);
                if (Alignment::checkCriteria(res, isIdentity, par.evalThr, par.minSeqId, par.minAlnLen, par.covMode,
                                             par.covThr)) {
                    line.assign(prefix, prefixLen);
                    const size_t offset = line.size();
                    // Room for the fixed fields plus two bytes per backtrace character: a
                    // backtrace of 100 adds 456 bytes after the prefix. The address of
                    // line[offset] must be taken after this resize, which may move the buffer. The
                    // unused tail is not written, as writeAdd gets offset + len.
                    line.resize(offset + 256 + 2 * res.backtrace.size());
                    const size_t len = Matcher::resultToBuffer(&line[offset], res, par.addBacktrace, true, false);
                    writer.writeAdd(line.data(), offset + len, thread);
                }
            }
        }
        // Reached for an empty group too, so each input entry has an output entry under the same
        // key.
        writer.writeEnd(key, thread);
    }
};
} // namespace

int alignall(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    // Must come before parseParameters so that the parser already works with this command's own
    // description of the modes.
    par.overrideParameterDescription(par.PARAM_ALIGNMENT_MODE, ALIGNMENT_MODE_HELP);
    par.parseParameters(argc, argv, command, true, 0, 0);
    if (par.alignmentMode == 4) {
        Debug(Debug::ERROR) << "Use rescorediagonal for ungapped alignment mode.\n";
        EXIT(EXIT_FAILURE);
    }
    // A backtrace requires the fullest mode, whatever mode was asked for. This has to happen
    // before initSWMode, which derives the kernel mode from alignmentMode.
    if (par.addBacktrace) {
        par.alignmentMode = 3;
    }
    const unsigned int swMode = Alignment::initSWMode((unsigned int)par.alignmentMode, par.covThr, par.minSeqId);

    DBReader<unsigned int> seqReader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                     DBReader<unsigned int>::LoadData);
    seqReader.open(DBReader<unsigned int>::OrderNatural);
    if (par.dbLoadMode != 2) {
        seqReader.readMmapedDataInMemory();
    }
    const int seqType = seqReader.getDbtype();
    BaseMatrix *matrix;
    int gapOpen, gapExtend;
    if (Dbtype::base(seqType) == Dbtype::Nucleotide) {
        matrix = new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, par.scoreBias);
        gapOpen = par.gapOpen.values.nucleotides();
        gapExtend = par.gapExtend.values.nucleotides();
    } else {
        matrix = new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, par.scoreBias);
        gapOpen = par.gapOpen.values.aminoacids();
        gapExtend = par.gapExtend.values.aminoacids();
        Matcher::checkStripedGapCosts(gapOpen, gapExtend);
    }

    DBReader<unsigned int> resultReader(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    resultReader.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), (unsigned int)par.threads, (size_t)par.compressed,
                    Dbtype::Generic);
    writer.open();
    EvalueComputation evaluer(seqReader.getAminoAcidDBSize(), matrix, gapOpen, gapExtend);

    const size_t total = resultReader.getSize();
    const size_t chunk = 100000000;
    // Rounds up: 250000000 entries give 3 passes, the last with 50000000. No entries give 0
    // passes, and the writer is still opened and closed.
    const size_t passes = (total + chunk - 1) / chunk;
    for (size_t pass = 0; pass < passes; ++pass) {
        const size_t first = pass * chunk;
        const size_t count = std::min(chunk, total - first);
        Debug::Progress progress(count);
        ParallelEntries::run(
            par.threads, first, count, progress, ParallelEntries::Schedule::Dynamic, 1,
            [&](unsigned int) { return GroupAligner(par, seqType, matrix, &evaluer, gapOpen, gapExtend, swMode); },
            [&](GroupAligner &aligner, size_t id, unsigned int thread) {
                aligner.alignGroup(seqReader, resultReader, writer, id, thread);
            });
        // Done between passes, when no thread is still reading entry data obtained from this
        // reader.
        resultReader.remapData();
    }
    writer.close(false, true);
    resultReader.close();
    seqReader.close();
    delete matrix;
    return 0;
}
