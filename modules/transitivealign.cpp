// transitivealign: alignments between sequences that share a hit. When A and
// B are both hits of R, the alignment of A with R and that of R with B are
// joined into an alignment of A with B, rescored on the real sequences,
// trimmed to its best local stretch and filtered like the alignment module
// does. The first phase writes the A-to-B lines into an intermediate
// database keyed by R, the second regroups them by A.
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
#include "Parameters.h"
#include "ResultEntry.h"
#include "SubstitutionMatrix.h"
#include "Util.h"
#include "result/AlignmentRows.h"
#include "result/LetterScores.h"
#include "result/TransitiveComposition.h"
#include "result/Transposition.h"

#include <algorithm>
#include <memory>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// The inputs shared by all threads. Nothing here is owned: the pointers refer to locals of
// transitivealign, which outlive the parallel loop.
struct TransitiveRun {
    const Parameters *par;
    DBReader<unsigned int> *sequences;
    BaseMatrix *matrix;
    const LetterScores *scores;
    EvalueComputation *evaluer;
    int gapOpen;
    int gapExtend;
};

// Buffers of one thread, reused from entry to entry to save allocations. kept has to be empty
// whenever composeEntry turns to the next A.
struct Scratch {
    std::vector<Matcher::result_t> records;
    std::vector<Matcher::result_t> kept;
    std::string composed;
    std::string line;
};

[[noreturn]] void failOutside(unsigned int key) {
    quelmoFatal("An alignment reaches outside sequence " + std::to_string(key) +
                "; the alignment database does not belong to the sequence database.\n");
}

const char *sequenceOf(const TransitiveRun &run, unsigned int key, int thread) {
    // A key the database lacks ends the run in the reader.
    return run.sequences->getData(run.sequences->getId(key), thread);
}

// Writes the prefix and the record as one line into the open entry of the writer. The caller has
// to have called writeStart for this thread, and prefix must not point into line, which may move
// when it is resized.
void appendLine(const Matcher::result_t &r, const char *prefix, size_t prefixLength, std::string &line,
                DBWriter &writer, unsigned int thread) {
    // Leaves two characters per backtrace letter, which a run-length form needs at worst: MIM
    // becomes 1M1I1M.
    line.resize(prefixLength + 256 + 2 * r.backtrace.size());
    std::copy(prefix, prefix + prefixLength, line.begin());
    const size_t n = Matcher::resultToBuffer(&line[prefixLength], r, true, true, false);
    writer.writeAdd(line.data(), prefixLength + n, thread);
}

// Takes the entry of one R and pairs each of its hits A with each of its hits B, so the work grows
// with the square of the hits: 300 hits give 90,000 pairs. All resulting lines go into one entry
// keyed by R, each starting with the key of its A, by which the second phase regroups them.
void composeEntry(const TransitiveRun &run, unsigned int rKey, const char *data, int thread, Scratch &s,
                  DBWriter &writer) {
    const Parameters &par = *run.par;
    const unsigned int slot = static_cast<unsigned int>(thread);
    s.records.clear();
    Matcher::readAlignmentResults(s.records, data, false);
    writer.writeStart(slot);
    for (const Matcher::result_t &h : s.records) {
        const unsigned int a = h.dbKey;
        const char *seqA = sequenceOf(run, a, thread);
        // Reads of B may reuse the thread's buffer of a shared reader.
        const std::string copyA(seqA, run.sequences->getSeqLen(run.sequences->getId(a)));
        // The record has R as its query. Turned round, it runs from A to R and can be joined with
        // g, which runs from R to B.
        const Matcher::result_t reversed = reversedRecord(h);
        char prefix[16];
        char *end = Itoa::u32toa_sse2(a, prefix);
        // The converter returns the position after the closing NUL, and the tab replaces that NUL.
        // Key 42 gives three characters, the two digits and the tab, with end at prefix + 3.
        end[-1] = '\t';
        const size_t prefixLength = static_cast<size_t>(end - prefix);
        // When A is R itself, the records already are alignments of A with its hits. They are
        // copied with their old scores and in their old order, without composing or filtering.
        if (a == rKey) {
            for (const Matcher::result_t &g : s.records) {
                appendLine(g, prefix, prefixLength, s.line, writer, slot);
            }
            continue;
        }
        for (const Matcher::result_t &g : s.records) {
            const unsigned int b = g.dbKey;
            const char *seqB = sequenceOf(run, b, thread);
            const size_t lengthB = run.sequences->getSeqLen(run.sequences->getId(b));
            // Tests the two lengths alone, before the costly composing and rescoring, and drops
            // pairs that could not reach the coverage threshold anyway.
            if (!Util::canBeCovered(par.covThr, par.covMode, static_cast<float>(reversed.qLen),
                                    static_cast<float>(g.dbLen))) {
                continue;
            }
            const bool identity = b == a && par.addSelfMatches;
            Matcher::result_t r;
            if (b == a) {
                // selfRecord is given this length together with the letters of A, so a length
                // taken from the alignment must not exceed the real sequence.
                if (g.dbLen < 0 || static_cast<size_t>(g.dbLen) > copyA.size()) {
                    failOutside(a);
                }
                r = selfRecord(a, copyA.c_str(), g.dbLen, *run.scores, *run.evaluer);
            } else {
                int a0 = reversed.qStartPos;
                int b0 = g.dbStartPos;
                // Both middle arguments are positions on R, the sequence the two alignments share.
                // If A covers R from position 10 and B covers it from 15, the joined part cannot
                // begin before 15.
                if (!composeBacktraces(reversed.backtrace, g.backtrace, reversed.dbStartPos, g.qStartPos, a0, b0,
                                       s.composed)) {
                    Debug(Debug::ERROR) << "Invalid alignment state.\n";
                    EXIT(EXIT_FAILURE);
                }
                // The rescoring walks both sequences along the composed backtrace. Start and
                // residue count are therefore checked first for A and then for B, so that no
                // letter is read past the end of either.
                if (!rowFitsSequence(copyA.size(), a0, rowResidueCount(s.composed, false), false, false)) {
                    failOutside(a);
                }
                if (!rowFitsSequence(lengthB, b0, rowResidueCount(s.composed, true), false, false)) {
                    failOutside(b);
                }
                // Only the positions, lengths and backtrace belong to this pair. Score, coverages,
                // identity and e-value are still those of R with B, and the ends merely repeat the
                // starts, so the record must not be used before the rescoring below.
                r = Matcher::result_t(b, g.score, g.qcov, g.dbcov, g.seqId, g.eval, g.alnLength, a0, a0, reversed.qLen,
                                      b0, b0, g.dbLen, s.composed);
                Matcher::updateResultByRescoringBacktrace(copyA.c_str(), seqB, run.scores->rowPointers(), *run.evaluer,
                                                          run.gapOpen, run.gapExtend, r);
            }
            if (Alignment::checkCriteria(r, identity, par.evalThr, par.minSeqId, par.minAlnLen, par.covMode,
                                         par.covThr)) {
                s.kept.push_back(std::move(r));
            }
        }
        // Sorts the hits of this A found through this R only; hits found through another R are in
        // that one's entry.
        std::sort(s.kept.begin(), s.kept.end(), Matcher::compareHits);
        for (const Matcher::result_t &r : s.kept) {
            appendLine(r, prefix, prefixLength, s.line, writer, slot);
        }
        s.kept.clear();
    }
    writer.writeEnd(rKey, slot, true, true);
}
} // namespace

int transitivealign(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> sequences(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                     DBReader<unsigned int>::LoadData);
    sequences.open(DBReader<unsigned int>::OrderNatural);
    if (par.dbLoadMode != 2) {
        sequences.readMmapedDataInMemory();
    }
    std::unique_ptr<BaseMatrix> matrix;
    if (Dbtype::base(sequences.getDbtype()) == Dbtype::Nucleotide) {
        matrix.reset(new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f));
    } else {
        matrix.reset(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f));
    }
    const LetterScores scores(*matrix);
    DBReader<unsigned int> alignments(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    alignments.open(DBReader<unsigned int>::OrderByOffset);
    const std::string tmpData = par.db3.path + ".tmp";
    const std::string tmpIndex = par.db3.path + ".tmp.index";
    DBWriter intermediate(tmpData.c_str(), tmpIndex.c_str(), static_cast<unsigned int>(par.threads),
                          static_cast<size_t>(par.compressed), Dbtype::Alignment);
    intermediate.open();
    // Gap costs are the amino-acid ones also for nucleotides.
    const int gapOpen = par.gapOpen.values.aminoacids();
    const int gapExtend = par.gapExtend.values.aminoacids();
    // Every A and B comes from this one database, so its residue count is the search space for all
    // e-values.
    EvalueComputation evaluer(sequences.getAminoAcidDBSize(), matrix.get(), gapOpen, gapExtend);
    const TransitiveRun run{&par, &sequences, matrix.get(), &scores, &evaluer, gapOpen, gapExtend};

    const size_t block = 100000000;
    // Works through the entries in blocks, so 250 million entries make two blocks of 100 million
    // and one of 50 million.
    for (size_t first = 0; first < alignments.getSize(); first += block) {
        const size_t last = std::min(alignments.getSize(), first + block);
        Debug::Progress progress(last - first);
#pragma omp parallel
        {
            int thread = 0;
#ifdef _OPENMP
            thread = omp_get_thread_num();
#endif
            Scratch s;
            s.records.reserve(300);
            s.kept.reserve(300);
#pragma omp for schedule(dynamic, 1)
            // Entries are handed out singly because their cost differs widely with the number of
            // hits.
            for (size_t i = first; i < last; ++i) {
                progress.updateProgress();
                composeEntry(run, alignments.getDbKey(i), ResultEntry::read(alignments, i, thread), thread, s,
                             intermediate);
            }
        }
        // Runs after the parallel region has ended, when no thread still holds a pointer into the
        // mapped data.
        alignments.remapData();
    }
    // The intermediate database has to be complete on disk before it is opened again for reading
    // below.
    intermediate.close(false, true);
    alignments.close();

    DBReader<unsigned int> composed(tmpData.c_str(), tmpIndex.c_str(), par.threads, DBReader<unsigned int>::LoadData);
    composed.open(DBReader<unsigned int>::OrderByOffset);
    TranspositionSetup setup;
    setup.lastKey = sequences.getLastKey();
    // The lines already start with the key of A. Putting the entry key R in front would add a
    // column that does not belong to the result.
    setup.prefixEntryKey = false;
    setup.outData = par.db3.path;
    setup.outIndex = par.db3.indexPath;
    setup.dbtype = composed.getDbtype();
    setup.threads = static_cast<unsigned int>(par.threads);
    setup.compressed = par.compressed;
    setup.splitMemoryLimit = par.splitMemoryLimit;
    transposeByFirstColumn(
        composed, setup,
        [](unsigned int key, const char *begin, const char *end, unsigned int thread, DBWriter &writer) {
            // The lines are passed on as they were grouped; this step neither sorts them nor
            // merges hits found through several R. A sequence without lines gets no entry.
            if (end > begin) {
                writer.writeData(begin, static_cast<size_t>(end - begin), key, thread);
            }
        });
    composed.close();
    // The temporary files are removed only after their reader is closed.
    DBReader<unsigned int>::removeDb(tmpData);
    sequences.close();
    return EXIT_SUCCESS;
}
