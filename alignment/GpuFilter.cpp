// The GPU path of the exhaustive prefilter: each query becomes an 8-bit
// letter-major profile, the whole padded target database is scanned on the
// GPUs (by an in-process GPU library object or by a running gpuserver), and the
// returned top hits become the same prefilter hit lines as on the CPU path, or
// alignment result lines with --prefilter-mode 3.
#include "ExhaustiveFilter.h"

#include "Alignment.h"
#include "BaseMatrix.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "GpuServerClient.h"
#include "GpuServerSegment.h"
#include "GpuTargetArrays.h"
#include "Matcher.h"
#include "Parameters.h"
#include "QueryMatcher.h"
#include "QueryMatcherTaxonomyHook.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "pendra.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ScanFunction = std::function<size_t(const char *codes, size_t length, int8_t *profile, size_t profileBytes,
                                          Pendra::Result *out, size_t capacity)>;

// Query profile rows as the library reads them: 21 rows of the query length,
// row a = scores of residue code a at every query position.
class QueryProfile {
  public:
    // Buffers are sized for maxSeqLen up front and grow in build() when a longer query arrives.
    // The matrix is held by reference and must outlive this object.
    QueryProfile(const BaseMatrix &matrix, int maxSeqLen, bool biasCorrection, float biasScale)
        : matrix(matrix), biasCorrection(biasCorrection), biasScale(biasScale),
          capacity(static_cast<size_t>(maxSeqLen)) {
        bytes.assign(GpuServer::ProfileRows * capacity, 0);
        if (biasCorrection) {
            bias.assign(capacity + 1, 0.0f);
        }
    }

    // byte[a * L + k] = low byte of S[a][c_k] (+ the rounded bias correction
    // of position k), wrapping in 8 bits; rows past the alphabet are 0.
    int8_t *build(const Sequence &query) {
        // Rows are packed by the length of this query, not by the capacity, so the layout changes
        // from query to query. The returned pointer refers to the internal buffer and holds this
        // query's rows until the next call.
        const size_t length = static_cast<size_t>(query.length);
        // Grows by half beyond the need, so a run of slightly longer queries does not reallocate
        // each time. A length of 1000 at capacity 1000 raises the capacity to 1500.
        if (length >= capacity) {
            capacity = length + length / 2;
            bytes.assign(GpuServer::ProfileRows * capacity, 0);
            if (biasCorrection) {
                bias.assign(capacity, 0.0f);
            }
        }
        if (biasCorrection) {
            // The correction depends on the residues around each position, so it is computed for
            // the whole query before the rows are filled.
            SubstitutionMatrix::calcLocalAaBiasCorrection(&matrix, query.codes, query.length, bias.data(), biasScale);
        }
        const size_t letters = static_cast<size_t>(matrix.alphabetSize);
        for (size_t a = 0; a < GpuServer::ProfileRows; ++a) {
            // For a query of 100 residues, row 3 starts at byte 300 and its last score is at byte
            // 399.
            int8_t *row = bytes.data() + a * length;
            for (size_t k = 0; k < length; ++k) {
                // The test on the letter count also keeps the lookup inside the score matrix when
                // the alphabet has fewer letters than the profile has rows.
                int value = a < letters ? matrix.scoreMatrix[a][query.codes[k]] : 0;
                if (biasCorrection && a < letters) {
                    const float b = bias[k];
                    // Rounds to the nearest integer with halves away from zero: 1.5 becomes
                    // trunc(2.0) = 2, -1.5 becomes trunc(-2.0) = -2, and -0.4 becomes trunc(-0.9)
                    // = 0.
                    value += static_cast<int>(b >= 0 ? std::trunc(b + 0.5f) : std::trunc(b - 0.5f));
                }
                // Keeps the low eight bits without clamping, so 130 would be stored as -126.
                row[k] = static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
            }
        }
        return bytes.data();
    }

  private:
    const BaseMatrix &matrix;
    bool biasCorrection;
    float biasScale;
    // Longest query the buffers are currently sized for, in residues.
    size_t capacity;
    std::vector<int8_t> bytes;
    std::vector<float> bias;
};

// Alignment result of one Smith-Waterman hit (--prefilter-mode 3): the GPU
// gives score and end positions only.
Matcher::result_t alignmentOf(const Pendra::Result &hit, unsigned int key, int queryLength, int targetLength,
                              EvalueComputation &evaluer) {
    const int qe = hit.qEndPos;
    const int te = hit.dbEndPos;
    Matcher::result_t result;
    result.dbKey = key;
    // The result carries the bit score cut to a whole number, so 57.9 becomes 57. The e-value and
    // the identity estimate below start from the raw score instead.
    result.score = static_cast<int>(evaluer.computeBitScore(hit.score));
    // Without known start positions both coverages are counted from position 0 up to the end
    // position, matching the start values of 0 stored below.
    result.qcov = Matcher::computeCov(0, static_cast<unsigned int>(qe), static_cast<unsigned int>(queryLength));
    result.dbcov = Matcher::computeCov(0, static_cast<unsigned int>(te), static_cast<unsigned int>(targetLength));
    // An end position of 0 is passed on as 1, so the estimate never gets a length of zero.
    result.seqId =
        Matcher::estimateSeqIdByScorePerCol(static_cast<uint16_t>(hit.score), qe == 0 ? 1 : qe, te == 0 ? 1 : te);
    result.eval = evaluer.computeEvalue(hit.score, queryLength);
    result.qStartPos = 0;
    result.dbStartPos = 0;
    result.qEndPos = qe;
    result.dbEndPos = te;
    result.qLen = queryLength;
    result.dbLen = targetLength;
    return result;
}

// A Smith-Waterman hit ends inside both sequences; one that does not is a
// fault of the GPU side, never written as an alignment.
void checkEndsInside(const Pendra::Result &hit, unsigned int queryKey, int queryLength, unsigned int targetKey,
                     int targetLength) {
    // Positions count from 0, so for a query of length 50 the last valid end is 49. The exception
    // ends the run in runFilterOnGpu instead of dropping the hit.
    if (hit.qEndPos < 0 || hit.qEndPos >= queryLength || hit.dbEndPos < 0 || hit.dbEndPos >= targetLength) {
        throw std::runtime_error("GPU hit of query " + std::to_string(queryKey) + " and target " +
                                 std::to_string(targetKey) + " ends at query position " +
                                 std::to_string(hit.qEndPos) + " and target position " +
                                 std::to_string(hit.dbEndPos) + ", outside the query (length " +
                                 std::to_string(queryLength) + ") or the target (length " +
                                 std::to_string(targetLength) + ")");
    }
}

// The scan through a gpuserver, or through a library object of this process.
ScanFunction connectScan(Parameters &par, BaseMatrix *matrix, DBReader<unsigned int> *targetReader,
                         std::unique_ptr<GpuServer::Client> &client, std::unique_ptr<Pendra> &pendra,
                         GpuTargetArrays &arrays, void *&db) {
    // In server mode only the client is filled in; pendra, arrays and db stay as the caller made
    // them, because the target data is held by the server.
    if (par.gpuServer != 0) {
        try {
            client.reset(
                new GpuServer::Client(GpuServer::segmentName(par.db2.path), par.db2.path, par.gpuServerWaitTimeout));
        } catch (const GpuServer::Error &e) {
            Debug(Debug::ERROR) << e.what();
            EXIT(EXIT_FAILURE);
        }
        // The returned function keeps this raw pointer, so the caller's client must live as long
        // as the function is used.
        GpuServer::Client *server = client.get();
        // The server scans by its own --prefilter-mode: hits with end positions
        // read as gapless scores (or the reverse) would be plainly wrong.
        const bool wantEnds = par.prefilterMode == 3;
        const std::string target = par.db2.path;
        return [server, wantEnds, target](const char *codes, size_t length, int8_t *profile, size_t profileBytes,
                                          Pendra::Result *out, size_t capacity) {
            // The client copies at most capacity results into out, so found can index the caller's
            // buffer directly.
            const size_t found = server->scan(codes, length, profile, profileBytes, out, capacity);
            // The first hit is enough to tell the mode of the whole answer: a qEndPos of 0 or more
            // means end positions are present. An answer without hits has nothing to compare and
            // passes.
            if (found > 0 && (out[0].qEndPos >= 0) != wantEnds) {
                throw GpuServer::Error("gpuserver for database " + target +
                                       (wantEnds ? " scans gapless only" : " scans with Smith-Waterman end positions") +
                                       ": start it with the --prefilter-mode of this run (3 for alignments)\n");
            }
            return found;
        };
    }
    // An empty text means the arrays were built; otherwise it says what is wrong with the
    // database, and the run ends before any GPU object is created.
    const std::string wrong = buildGpuTargetArrays(*targetReader, arrays);
    if (!wrong.empty()) {
        Debug(Debug::ERROR) << "Invalid GPU database\n"
                            << "Database " << par.db2.path << ": " << wrong << "\n";
        EXIT(EXIT_FAILURE);
    }
    const Pendra::AlignmentType type = par.prefilterMode == 3 ? Pendra::GAPLESS_SMITH_WATERMAN : Pendra::GAPLESS;
    // The library object is created for par.maxSeqs results, the same number of entries as the
    // result buffer in runQueries.
    pendra.reset(new Pendra(arrays.count(), matrix->alphabetSize, arrays.longest(), par.maxSeqs, type));
    db = pendra->loadDb(arrays.data, arrays.offsets.data(), arrays.lengths.data(), arrays.dataBytes);
    pendra->setDb(db);
    Pendra *library = pendra.get();
    // The two unnamed arguments, profile bytes and capacity, are needed by the server route only;
    // they stay in the signature so both routes share one type.
    return [library](const char *codes, size_t length, int8_t *profile, size_t, Pendra::Result *out, size_t) {
        return library->scan(codes, length, profile, out).numResults;
    };
}

// Handles the queries one after another on a single thread: build the profile, scan, filter the
// returned hits, sort, write. The sequence, profile and result buffers are reused from query to
// query.
void runQueries(Parameters &par, BaseMatrix *matrix, DBReader<unsigned int> *queryReader,
                DBReader<unsigned int> *targetReader, bool sameDB, DBWriter &writer, EvalueComputation &evaluer,
                QueryMatcherTaxonomyHook *hook, const ScanFunction &scan) {
    const size_t queries = queryReader->getSize();
    Debug::Progress progress(queries);
    Sequence query(par.maxSeqLen, queryReader->getDbtype(), matrix, 0, false, par.compBiasCorr != 0, true, "");
    const bool profileQueries = Dbtype::base(queryReader->getDbtype()) == Dbtype::Profile;
    QueryProfile profile(*matrix, par.maxSeqLen, par.compBiasCorr == 1, par.compBiasCorrScale);
    // Holds what one scan can return. Hits filtered out below are not replaced by lower-ranked
    // ones, so a query can end with fewer than maxSeqs lines.
    std::vector<Pendra::Result> results(static_cast<size_t>(par.maxSeqs));
    std::vector<hit_t> hits;
    std::vector<Matcher::result_t> alignments;
    std::string text;
    text.reserve(262144);
    char line[1024];
    const bool alignmentMode = par.prefilterMode == 3;
    const bool selfHits = sameDB || par.addSelfMatches;

    for (size_t q = 0; q < queries; ++q) {
        size_t length = 0;
        const char *data = queryReader->getCheckedSequence(q, 0, length);
        const unsigned int queryKey = queryReader->getDbKey(q);
        query.mapSequence(q, queryKey, data, static_cast<unsigned int>(length));
        // Profile queries already carry their scores by letter and position and skip the matrix
        // and the bias correction of build().
        int8_t *rows = profileQueries ? query.alignmentProfile : profile.build(query);
        // The row count has to match the buffer just chosen: a query's own profile is passed with
        // alphabetSize rows, a built one always with ProfileRows. It sets how many bytes the
        // server client copies.
        const size_t rowCount = profileQueries ? static_cast<size_t>(matrix->alphabetSize) : GpuServer::ProfileRows;
        const size_t found = scan(reinterpret_cast<const char *>(query.codes), static_cast<size_t>(query.length), rows,
                                  rowCount * static_cast<size_t>(query.length), results.data(), results.size());
        for (size_t i = 0; i < found; ++i) {
            const Pendra::Result &hit = results[i];
            // The hit names its target by index in the target reader, not by database key; length
            // and key are looked up from that index.
            const size_t id = static_cast<size_t>(static_cast<int64_t>(hit.id));
            const int targetLength = static_cast<int>(targetReader->getSeqLen(id));
            const unsigned int targetKey = targetReader->getDbKey(id);
            if (hook != nullptr && !hook->isTargetKept(targetKey, 0)) {
                continue;
            }
            const bool identity = selfHits && targetKey == queryKey;
            // A self hit passes whatever its score, but it has to be among the returned hits to
            // get here. For other targets the threshold is strict, as on the CPU path.
            if (!identity && hit.score <= par.minUngappedScore) {
                continue;
            }
            if (alignmentMode) {
                // This must come before checkEndsInside: with a target length of 0 no end position
                // is valid, and the check would stop the whole run.
                if (targetLength == 0) {
                    continue; // nothing aligns to an empty target
                }
                checkEndsInside(hit, queryKey, query.length, targetKey, targetLength);
                Matcher::result_t result = alignmentOf(hit, targetKey, query.length, targetLength, evaluer);
                // Coverage, identity and e-value are tested on the estimated values from
                // alignmentOf, as there is no traceback to take exact ones from.
                if (Alignment::checkCriteria(result, identity, par.evalThr, par.minSeqId, par.minAlnLen, par.covMode,
                                             par.covThr)) {
                    alignments.push_back(result);
                }
            } else {
                hits.push_back({targetKey, hit.score, 0});
            }
        }
        text.clear();
        if (alignmentMode) {
            // Alignments have their own order, that of Matcher::compareHits, while plain hits
            // below use the CPU path's order so that ties come out the same way.
            std::sort(alignments.begin(), alignments.end(), Matcher::compareHits);
            const size_t kept = std::min(static_cast<size_t>(par.maxSeqs), alignments.size());
            for (size_t i = 0; i < kept; ++i) {
                text.append(line, Matcher::resultToBuffer(line, alignments[i], false, true, false));
            }
        } else {
            std::sort(hits.begin(), hits.end(), hit_t::compareHitsByScoreAndId);
            const size_t kept = std::min(static_cast<size_t>(par.maxSeqs), hits.size());
            for (size_t i = 0; i < kept; ++i) {
                text.append(line, QueryMatcher::prefilterHitToBuffer(line, hits[i]));
            }
        }
        // Written for each query, also when the text is empty, so the output has an entry for
        // every query key.
        writer.writeData(text.data(), text.size(), queryKey, 0, true, true);
        hits.clear();
        alignments.clear();
        progress.updateProgress();
    }
}

} // namespace

void runFilterOnGpu(Parameters &par, BaseMatrix *matrix, DBReader<unsigned int> *queryReader,
                    DBReader<unsigned int> *targetReader, bool sameDB, DBWriter &writer, EvalueComputation &evaluer,
                    QueryMatcherTaxonomyHook *hook) {
    // Checked before anything is connected or loaded, since a larger alphabet would not fit the
    // fixed number of profile rows.
    if (static_cast<size_t>(matrix->alphabetSize) > GpuServer::ProfileRows) {
        Debug(Debug::ERROR) << "The GPU filter takes query profiles of at most " << GpuServer::ProfileRows
                            << " letters\n";
        EXIT(EXIT_FAILURE);
    }
    // Declared outside the try block because the scan function points into these objects; the
    // function itself is gone by the time they are released below.
    std::unique_ptr<GpuServer::Client> client;
    std::unique_ptr<Pendra> pendra;
    GpuTargetArrays arrays;
    void *db = nullptr;
    try {
        const ScanFunction scan = connectScan(par, matrix, targetReader, client, pendra, arrays, db);
        runQueries(par, matrix, queryReader, targetReader, sameDB, writer, evaluer, hook, scan);
    } catch (const std::exception &e) {
        // GpuServer errors end their text with a newline already; other exceptions do not, so one
        // is added for them.
        Debug(Debug::ERROR) << e.what() << (dynamic_cast<const GpuServer::Error *>(&e) != nullptr ? "" : "\n");
        EXIT(EXIT_FAILURE);
    }
    // The library object was given db through setDb, so it is destroyed first and the database is
    // released after it.
    pendra.reset();
    client.reset();
    Pendra::releaseDb(db);
}
