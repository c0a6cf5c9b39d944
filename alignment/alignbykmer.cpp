// Command `alignbykmer`: aligns every listed pair with the k-mer chaining
// aligner (KmerAligner) and keeps it by e-value, identity and coverage.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "IndexReader.h"
#include "KmerAligner.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "Prefiltering.h"
#include "Sequence.h"
#include "StripedSmithWaterman.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

namespace {

// What one thread keeps: two sequence slots, the aligner and buffers.
struct PairAligner {
    Sequence query;
    Sequence target;
    // Carries the index of the current query from indexQuery to clearQuery, so one instance must
    // not be shared between threads.
    KmerAligner aligner;
    // Filled by the aligner with one character per alignment column; its size therefore serves as
    // the alignment length.
    std::string bt;
    // Collects the lines of one query, which are then written as a single entry.
    std::string out;
    std::vector<char> lineBuffer;

    // Reads kmerSize and spacedKmerMode from par, so both must have their final values before the
    // first worker is built. Query and target slots get the same k and pattern, otherwise their
    // k-mers could not be compared.
    PairAligner(const Parameters &par, int querySeqType, int targetSeqType, BaseMatrix *matrix, int gapOpen,
                int gapExtend)
        : query(par.maxSeqLen, querySeqType, matrix, (unsigned int)par.kmerSize, par.spacedKmerMode != 0, false, true,
                par.spacedKmerPattern),
          target(par.maxSeqLen, targetSeqType, matrix, (unsigned int)par.kmerSize, par.spacedKmerMode != 0, false, true,
                 par.spacedKmerPattern),
          aligner(matrix, par.kmerSize, gapOpen, gapExtend, par.maxSeqLen) {
        bt.reserve(par.maxSeqLen + 1);
    }
};

} // namespace

// Opens the databases, settles k and the scoring scheme, then lets each thread take result entries
// one at a time. For each entry the query is indexed once and each listed target is aligned
// against that index.
int alignbykmer(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    Debug(Debug::INFO) << "Rescore diagonals.\n";
    par.parseParameters(argc, argv, command, true, 0, 0);

    const int preload = par.dbLoadMode == 2 ? 0 : 3;
    IndexReader *targetIndex = new IndexReader(par.db2.path, par.threads, IndexReader::SEQUENCE_DATA, preload,
                                               DBReader<unsigned int>::LoadData, "");
    // With a single database both pointers name the same object, which is why the cleanup at the
    // end tests sameDb before deleting.
    IndexReader *queryIndex = targetIndex;
    // Compares the path strings, so one database given under two different spellings is opened
    // twice and treated as two.
    const bool sameDb = par.db1.path == par.db2.path;
    if (!sameDb) {
        queryIndex = new IndexReader(par.db1.path, par.threads, IndexReader::SEQUENCE_DATA, preload,
                                     DBReader<unsigned int>::LoadData, "");
    }
    DBReader<unsigned int> *qdbr = queryIndex->sequenceReader;
    DBReader<unsigned int> *tdbr = targetIndex->sequenceReader;
    const int querySeqType = qdbr->getDbtype();
    const int targetSeqType = tdbr->getDbtype();
    const bool nucleotide = Dbtype::base(querySeqType) == Dbtype::Nucleotide;
    // An unset or zero k is replaced by 9 for nucleotides and 4 otherwise. The query type alone
    // decides this, as it does the matrix and gap costs below.
    if (!par.PARAM_K.wasSet || par.kmerSize == 0) {
        par.kmerSize = nucleotide ? 9 : 4;
    }
    // Nucleotide k-mers are contiguous unless spacing was requested explicitly.
    if (nucleotide && !par.PARAM_SPACED_KMER_MODE.wasSet) {
        par.spacedKmerMode = 0;
    }
    BaseMatrix *matrix;
    int gapOpen, gapExtend;
    if (nucleotide) {
        matrix = new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f);
        gapOpen = par.gapOpen.values.nucleotides();
        gapExtend = par.gapExtend.values.nucleotides();
    } else {
        matrix = new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
        gapOpen = par.gapOpen.values.aminoacids();
        gapExtend = par.gapExtend.values.aminoacids();
    }
    // Every thread holds a first-position cell per k-mer index: past 32-bit
    // indexes that table is out of reach (and 21^15 cells wrap 64 bits).
    Prefiltering::checkKmerSize(matrix->alphabetSize, par.kmerSize, 1,
                                nucleotide ? "nucleotides" : "amino-acid sequences");
    // The residue count comes from the target database, so e-values depend on the size of what is
    // searched, not on the query set.
    EvalueComputation evaluer(tdbr->getAminoAcidDBSize(), matrix, gapOpen, gapExtend);

    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    resultReader.open(DBReader<unsigned int>::OrderByOffset);
    // Advice for sequential reading fits only if the entries are visited in file order and the
    // queries lie in file order as well.
    if (resultReader.isSortedByOffset() && qdbr->isSortedByOffset()) {
        qdbr->setSequentialAdvice();
    }
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), (unsigned int)par.threads, (size_t)par.compressed,
                    Dbtype::Alignment);
    writer.open();

    const size_t total = resultReader.getSize();
    // If the results are smaller than system memory, one pass covers them all; otherwise passes of
    // 100000000 entries let the mapping be renewed in between. The lower bound of 1 keeps the loop
    // step from being zero.
    const size_t chunk =
        Util::getTotalSystemMemory() > resultReader.getTotalDataSize() ? std::max<size_t>(total, 1) : (size_t)100000000;
    for (size_t first = 0; first < total; first += chunk) {
        const size_t count = std::min(chunk, total - first);
        Debug::Progress progress(count);
        ParallelEntries::run(
            par.threads, first, count, progress, ParallelEntries::Schedule::Dynamic, 1,
            [&](unsigned int) { return PairAligner(par, querySeqType, targetSeqType, matrix, gapOpen, gapExtend); },
            [&](PairAligner &w, size_t id, unsigned int threadIdx) {
                const int thread = (int)threadIdx;
                const char *data = resultReader.getData(id, thread);
                const unsigned int queryKey = resultReader.getDbKey(id);
                const size_t queryId = qdbr->getId(queryKey);
                size_t checkedLength = 0;
                const char *qData = qdbr->getCheckedSequence(queryId, thread, checkedLength);
                const unsigned int qLen = (unsigned int)checkedLength;
                w.out.clear();
                // positions are stored in 16 bits
                const bool queryFits = qLen < 65535;
                // The longest query accepted has 65534 residues. A longer one is not indexed, its
                // target loop does not run, and it ends up with an empty entry.
                if (queryFits) {
                    w.query.mapSequence(queryId, queryKey, qData, qLen);
                    w.aligner.indexQuery(w.query);
                }
                for (const char *p = data; queryFits && *p != '\0';) {
                    const unsigned int targetKey = Matcher::parseTargetKey(p, queryKey, resultReader.getDataFileName());
                    while (*p != '\n' && *p != '\0')
                        ++p;
                    // The cursor moves to the next line before any of the continue statements
                    // below; otherwise a skipped target would be parsed again forever.
                    if (*p == '\n') ++p;
                    const size_t targetId = tdbr->getId(targetKey);
                    size_t targetLength = 0;
                    const char *tData = tdbr->getCheckedSequence(targetId, thread, targetLength);
                    const unsigned int tLen = (unsigned int)targetLength;
                    // Targets obey the same length limit as queries. Empty sequences are dropped
                    // here, before lengths are used as divisors for coverage.
                    if (tLen >= 65535 || tLen == 0 || qLen == 0) continue;
                    w.target.mapSequence(targetId, targetKey, tData, tLen);
                    const bool isIdentity = queryId == targetId && (sameDb || par.addSelfMatches);
                    const KmerAligner::Result pr = w.aligner.align(w.query, (int)qLen, w.target, (int)tLen, w.bt);
                    // Nothing in pr or bt may be used unless ok is set.
                    if (!pr.ok) continue;
                    const int alnLen = (int)w.bt.size();
                    // Gap columns count in the divisor: 90 identities in a backtrace of 100
                    // characters give 0.9, even if some of the other 10 are gaps.
                    const float seqId = (float)pr.identities / (float)alnLen;
                    const float qcov = SmithWaterman::computeCov((unsigned int)pr.qStart, (unsigned int)pr.qEnd, qLen);
                    const float tcov = SmithWaterman::computeCov((unsigned int)pr.tStart, (unsigned int)pr.tEnd, tLen);
                    const double evalue = evaluer.computeEvalue(pr.rawScore, qLen);
                    // Adding 0.5 before the cast rounds a positive score to the nearest integer:
                    // 45.7 becomes 46.
                    const int bits = (int)(evaluer.computeBitScore(pr.rawScore) + 0.5);
                    // An identity pair skips all three thresholds, though it still needs a
                    // successful alignment. The epsilon keeps a pair whose identity equals the
                    // threshold from being lost to float rounding.
                    if (isIdentity ||
                        (seqId >= par.minSeqId - FLT_EPSILON &&
                         Util::hasCoverage(par.covThr, par.covMode, qcov, tcov) && evalue <= par.evalThr)) {
                        Matcher::result_t res(targetKey, bits, qcov, tcov, seqId, evalue, alnLen, pr.qStart, pr.qEnd,
                                              (int)qLen, pr.tStart, pr.tEnd, (int)tLen, w.bt);
                        // Two bytes per backtrace character plus 256 for the other fields, but at
                        // least 4096: a backtrace of 3000 gets 6256 bytes.
                        w.lineBuffer.resize(std::max<size_t>(2 * w.bt.size() + 256, 4096));
                        const size_t len = Matcher::resultToBuffer(w.lineBuffer.data(), res, true, true, false);
                        w.out.append(w.lineBuffer.data(), len);
                    }
                }
                // Pairs with indexQuery under the same condition. The aligner outlives the entry,
                // so a query left in place would leak into the next one.
                if (queryFits) {
                    w.aligner.clearQuery();
                }
                // Also runs when nothing was accepted, so each result entry keeps a counterpart in
                // the output.
                writer.writeData(w.out.c_str(), w.out.size(), queryKey, threadIdx);
            });
        resultReader.remapData();
    }
    writer.close(false, true);
    resultReader.close();
    if (!sameDb) {
        delete queryIndex;
    }
    delete targetIndex;
    delete matrix;
    return 0;
}
