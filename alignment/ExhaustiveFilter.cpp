/*
 * Splits the work by target, not by query: the threads walk the same query list in step, and each
 * scores its own fixed block of targets for the current query. A thread keeps a private Worker
 * with its sequences, aligner and hit list, so scoring needs no locks. After its block a thread
 * appends its hits to one shared list; a barrier then lets the master thread sort and write that
 * list, and a second barrier holds back the next query until the list is empty again.
 */
#include "ExhaustiveFilter.h"

#include "BaseMatrix.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Parameters.h"
#include "QueryMatcher.h"
#include "QueryMatcherTaxonomyHook.h"
#include "Sequence.h"
#include "SequenceLookup.h"
#include "StripedSmithWaterman.h"
#include "Util.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Half-open range of target indices, [first, end); it is empty when there are more threads than
// targets and this thread gets none.
struct Block {
    size_t first;
    size_t end;
};

// Equal static shares: thread t below (n mod T) takes one target more.
Block targetBlock(size_t targets, unsigned int thread, unsigned int threads) {
    const size_t base = targets / threads;
    const size_t rest = targets % threads;
    // Threads before this one took base + 1 targets each as long as the rest lasted. With 10
    // targets and 4 threads, base is 2 and rest is 2, so the blocks are [0,3), [3,6), [6,8) and
    // [8,10).
    const size_t first = thread < rest ? thread * (base + 1) : thread * base + rest;
    return {first, first + base + (thread < rest ? 1 : 0)};
}

// Lower-case letters of a plain entry are X only with --mask-lower-case 1,
// as the k-mer prefilter and makepaddedseqdb treat them as residues.
bool isMaskedLetter(unsigned char c, bool maskLowerCase) {
    return maskLowerCase && c >= 97 && c <= 127;
}

// A padded entry marks a masked residue as its code + 32. The reader hands out
// letters without the mark, so the stored bytes are read: the GPU scores every
// code from 20 up as X, and below 32 the reader already shows X for 21 to 31.
bool isMaskedCode(unsigned char c) {
    return c >= 32;
}

// Everything one thread owns while it scores its block of targets.
class Worker {
  public:
    Worker(Parameters &par, BaseMatrix *matrix, int queryType, int targetType)
        : par(par), matrix(matrix), query(par.maxSeqLen, queryType, matrix, 0, false, par.compBiasCorr != 0, true, ""),
          target(par.maxSeqLen, targetType, matrix, 0, false, par.compBiasCorr != 0, true, ""),
          aligner(par.maxSeqLen, matrix->alphabetSize, par.compBiasCorr != 0, par.compBiasCorrScale, targetType),
          maskCode(matrix->letterToCode[static_cast<unsigned char>('X')]),
          paddedTargets((DBReader<unsigned int>::getExtendedDbtype(targetType) & DbtypeFlag::Padded) != 0 &&
                        !DBReader<unsigned int>::isCompressed(targetType)) {}

    // Must run before score(), because the aligner keeps the query set here for every target that
    // follows. A profile query brings its own scores; other queries use the shared byte matrix.
    void loadQuery(DBReader<unsigned int> &reader, size_t id, int thread, int8_t *byteMatrix) {
        size_t length = 0;
        const char *data = reader.getCheckedSequence(id, thread, length);
        query.mapSequence(id, reader.getDbKey(id), data, static_cast<unsigned int>(length));
        const bool profile = Dbtype::base(query.seqType) == Dbtype::Profile;
        aligner.ssw_init(&query, profile ? query.alignmentProfile : byteMatrix, matrix);
    }

    // Maps the target first and masks afterwards, since the masking overwrites single codes that
    // mapSequence has just filled in.
    void loadTarget(DBReader<unsigned int> &reader, SequenceLookup *lookup, size_t id, int thread) {
        // Targets from the lookup return before either masking step, so they are scored with the
        // codes the lookup holds.
        if (lookup != nullptr) {
            target.mapSequence(id, reader.getDbKey(id), lookup->getSequence(id));
            return;
        }
        size_t length = 0;
        const char *data = reader.getCheckedSequence(id, thread, length);
        target.mapSequence(id, reader.getDbKey(id), data, static_cast<unsigned int>(length));
        if (paddedTargets) {
            // Stored bytes line up with the mapped codes position by position. A stored byte of 35
            // (code 3 with the mark) becomes the X code here, while a plain 3 stays as mapped.
            const unsigned char *stored = reinterpret_cast<const unsigned char *>(reader.getDataUncompressed(id));
            for (int pos = 0; pos < target.length; ++pos) {
                if (isMaskedCode(stored[pos])) {
                    target.codes[pos] = maskCode;
                }
            }
            return;
        }
        for (int pos = 0; pos < target.length; ++pos) {
            if (isMaskedLetter(static_cast<unsigned char>(data[pos]), par.maskLowerCase != 0)) {
                target.codes[pos] = maskCode;
            }
        }
    }

    // Score of the loaded target, or false when it is left out.
    bool score(int mode, bool identity, size_t id, EvalueComputation &evaluer, int gapOpen, int gapExtend,
               int &result) {
        // Ungapped mode applies the score threshold only; the e-value test belongs to the gapped
        // branch. The threshold is strict, so a score equal to minUngappedScore is dropped unless
        // the target is the query itself.
        if (mode == ExhaustiveFilter::Ungapped) {
            result = aligner.ungapped_alignment(target.codes, target.length);
            return identity || result > par.minUngappedScore;
        }
        // A query against itself needs no search for the best alignment, and it is kept without
        // any score or e-value test.
        if (identity) {
            result = aligner.scoreIdentical(target.codes, target.length, &evaluer, 0, backtrace).score;
            return true;
        }
        result = aligner
                     .ssw_align(target.codes, target.consensusCodes, target.alignmentProfile, target.length, backtrace,
                                static_cast<uint8_t>(gapOpen), static_cast<uint8_t>(gapExtend), 0, par.evalThr,
                                &evaluer, par.covMode, par.covThr, par.corrScoreWeight, query.length / 2, id)
                     .score;
        // With evalThr at DBL_MAX the e-value is not computed; the 0.0 put in its place passes the
        // comparison below.
        const double evalue = par.evalThr < DBL_MAX ? evaluer.computeEvalue(result, query.length) : 0.0;
        return result > par.minUngappedScore && evalue <= par.evalThr;
    }

    Parameters &par;
    BaseMatrix *matrix;
    Sequence query;
    Sequence target;
    SmithWaterman aligner;
    unsigned char maskCode;
    bool paddedTargets;
    // Scratch string handed to the aligner calls; score() takes just the score from their result.
    std::string backtrace;
    // Hits of the current query from this thread's block, emptied once they are merged into the
    // shared list.
    std::vector<hit_t> hits;
};

void writeHits(std::vector<hit_t> &hits, size_t maxSeqs, unsigned int queryKey, DBWriter &writer, std::string &text) {
    // A total order (score magnitude, then key), so any thread count gives the same list.
    std::sort(hits.begin(), hits.end(), hit_t::compareHitsByScoreAndId);
    // The cut comes after the sort, so the best maxSeqs hits stay. A query without hits still gets
    // an entry, with empty text.
    const size_t kept = std::min(maxSeqs, hits.size());
    char line[32];
    text.clear();
    for (size_t i = 0; i < kept; ++i) {
        text.append(line, QueryMatcher::prefilterHitToBuffer(line, hits[i]));
    }
    writer.writeData(text.data(), text.size(), queryKey, 0, true, true);
}

} // namespace

void runFilterOnCpu(Parameters &par, BaseMatrix *matrix, int8_t *byteMatrix, DBReader<unsigned int> *queryReader,
                    DBReader<unsigned int> *targetReader, SequenceLookup *lookup, bool sameDB, DBWriter &writer,
                    EvalueComputation &evaluer, QueryMatcherTaxonomyHook *hook, int mode) {
    const size_t queries = queryReader->getSize();
    const size_t targets = targetReader->getSize();
    std::vector<hit_t> shared;
    shared.reserve(targets / 2);
    std::string text;
    text.reserve(262144);
    const bool nucleotide = Dbtype::base(queryReader->getDbtype()) == Dbtype::Nucleotide;
    // The gap costs of the statistics: nucleotide queries use the nucleotide ones.
    const int gapOpen = nucleotide ? par.gapOpen.values.nucleotides() : par.gapOpen.values.aminoacids();
    const int gapExtend = nucleotide ? par.gapExtend.values.nucleotides() : par.gapExtend.values.aminoacids();
    // Decides whether equal keys mean the same sequence. In two different databases equal keys can
    // belong to unrelated sequences, so they count as a self hit only when addSelfMatches asks for
    // it.
    const bool selfHits = sameDB || par.addSelfMatches;
    Debug::Progress progress(queries);

#pragma omp parallel
    {
        unsigned int thread = 0;
        unsigned int threads = 1;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
        threads = static_cast<unsigned int>(omp_get_num_threads());
#endif
        // Built inside the parallel region, so each thread gets its own copy.
        Worker worker(par, matrix, queryReader->getDbtype(), targetReader->getDbtype());
        const Block block = targetBlock(targets, thread, threads);
        for (size_t q = 0; q < queries; ++q) {
            worker.loadQuery(*queryReader, q, static_cast<int>(thread), byteMatrix);
            const unsigned int queryKey = queryReader->getDbKey(q);
            for (size_t t = block.first; t < block.end; ++t) {
                const unsigned int targetKey = targetReader->getDbKey(t);
                // The taxonomy test needs just the key, so it runs before the target is loaded and
                // mapped.
                if (hook != nullptr && !hook->isTargetKept(targetKey, static_cast<int>(thread))) {
                    continue;
                }
                const bool identity = selfHits && targetKey == queryKey;
                worker.loadTarget(*targetReader, lookup, t, static_cast<int>(thread));
                // Compares lengths alone, which is cheap, and skips the alignment when the
                // coverage threshold is out of reach for this pair. It has to follow loadTarget,
                // which sets the target length.
                if (!Util::canBeCovered(par.covThr, par.covMode, worker.query.length, worker.target.length)) {
                    continue;
                }
                int score = 0;
                if (worker.score(mode, identity, t, evaluer, gapOpen, gapExtend, score)) {
                    worker.hits.push_back({targetKey, score, 0});
                }
            }
#pragma omp critical
            { shared.insert(shared.end(), worker.hits.begin(), worker.hits.end()); }
            // The hits were copied into the shared list, so the private one can start empty for
            // the next query.
            worker.hits.clear();
#pragma omp barrier
#pragma omp master
            {
                // The barrier before this block guarantees that all threads have added their hits.
                // Since master has no barrier of its own, the one after it keeps a fast thread
                // from adding hits of the next query before the list is cleared.
                writeHits(shared, par.maxSeqs, queryKey, writer, text);
                shared.clear();
                progress.updateProgress();
            }
#pragma omp barrier
        }
    }
}
