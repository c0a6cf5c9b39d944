// Command `alignbykmer`: a heuristic gapped alignment of every listed pair
// without dynamic programming over residues: exact shared k-mers (first
// query occurrence only), runs of them on one diagonal (stretches), a chain of
// compatible stretches, a best split of each gap between chained stretches,
// ungapped extension of both ends, then the score with the matrix and affine
// gaps, e-value, identity and coverage.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "IndexReader.h"
#include "Indexer.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "Sequence.h"
#include "StripedSmithWaterman.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

namespace {

struct KmerPos {
    uint16_t diagonal;
    uint16_t qPos;
    uint16_t tPos;
    static bool compareKmerPos(const KmerPos &a, const KmerPos &b) {
        if (a.diagonal != b.diagonal) return a.diagonal < b.diagonal;
        if (a.qPos != b.qPos) return a.qPos < b.qPos;
        return a.tPos < b.tPos;
    }
};

struct Stretche {
    uint16_t qStart, qEnd, tStart, tEnd, count;
    static bool compareStretche(const Stretche &a, const Stretche &b) {
        if (a.qStart != b.qStart) return a.qStart < b.qStart;
        return a.qEnd > b.qEnd;
    }
};

const uint16_t NO_DIAGONAL = 0xFFFF; // -1 as an unsigned 16-bit diagonal

// Groups sorted k-mer hits into stretches: maximal runs of hits on one diagonal.
void buildStretches(const std::vector<KmerPos> &hits, std::vector<Stretche> &out) {
    out.clear();
    uint16_t runDiag = NO_DIAGONAL;
    bool open = false;
    Stretche run = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < hits.size(); ++i) {
        const KmerPos &h = hits[i];
        const bool last = i + 1 == hits.size();
        const uint16_t next = last ? NO_DIAGONAL : hits[i + 1].diagonal;
        if (h.diagonal != next && h.diagonal != runDiag) {
            continue;
        }
        if (!open) {
            run = {h.qPos, h.qPos, h.tPos, h.tPos, 0};
            open = true;
        }
        run.qStart = std::min(run.qStart, h.qPos);
        run.qEnd = std::max(run.qEnd, h.qPos);
        run.tStart = std::min(run.tStart, h.tPos);
        run.tEnd = std::max(run.tEnd, h.tPos);
        run.count++;
        if (h.diagonal == next && !last) {
            runDiag = h.diagonal;
        } else {
            out.push_back(run);
            open = false;
            runDiag = NO_DIAGONAL;
        }
    }
    std::sort(out.begin(), out.end(), Stretche::compareStretche);
}

struct PairResult {
    bool ok = false;
    int rawScore = 0;
    int identities = 0;
    int qStart = 0, qEnd = 0, tStart = 0, tEnd = 0;
};

// Chain, split gaps, extend, score and write the path of one pair.
PairResult alignPair(std::vector<Stretche> &stretches, const unsigned char *q, int qLen, const unsigned char *t,
                     int tLen, short **M, int k, int gapOpen, int gapExtend, std::vector<int64_t> &pred,
                     std::vector<int32_t> &chainScore, std::vector<int32_t> &prefix, std::string &bt) {
    PairResult r;
    const size_t n = stretches.size();
    if (n == 0) {
        return r;
    }
    pred.assign(n, 0);
    chainScore.assign(n, 0);
    for (size_t s = 0; s < n; ++s) {
        pred[s] = (int64_t)s;
        chainScore[s] = stretches[s].count;
    }
    for (size_t s = 1; s < n; ++s) {
        for (size_t u = 0; u < s; ++u) {
            const Stretche &a = stretches[u];
            const Stretche &b = stretches[s];
            if (a.qEnd < b.qStart && a.tEnd < b.tStart) {
                const int32_t cand = chainScore[u] + 2 * k * b.count + gapOpen - gapExtend * (b.qStart - a.qEnd);
                if (cand > chainScore[s]) {
                    chainScore[s] = cand;
                    pred[s] = (int64_t)u;
                }
            }
        }
    }
    size_t best = 0;
    for (size_t s = 1; s < n; ++s) {
        if (chainScore[s] > chainScore[best]) best = s;
    }
    std::vector<Stretche> chain;
    for (int64_t s = (int64_t)best;; s = pred[(size_t)s]) {
        chain.push_back(stretches[(size_t)s]);
        if (pred[(size_t)s] == s) break;
    }
    std::reverse(chain.begin(), chain.end());

    // best split of every gap, so that only one sequence keeps a gap
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        Stretche &a = chain[i];
        Stretche &b = chain[i + 1];
        if (!(a.qEnd < b.qStart && a.tEnd < b.tStart)) continue;
        const int c = std::min(b.qStart - a.qEnd, b.tStart - a.tEnd);
        prefix.assign((size_t)c + 1, 0);
        int32_t acc = 0;
        for (int x = 0; x < c; ++x) {
            acc += M[q[a.qEnd + x]][t[a.tEnd + x]];
            prefix[(size_t)x] = acc; // F(x)
        }
        prefix[(size_t)c] = 0;
        int bestU = -1;
        int32_t bestTotal = 0;
        int32_t R = 0;
        int taken = 0; // pairs counted into R
        for (int u = c; u >= 1; --u) {
            const int need = c + 1 - u;
            while (taken < need) {
                R += M[q[b.qStart - taken]][t[b.tStart - taken]];
                ++taken;
            }
            const int32_t total = prefix[(size_t)u] + R;
            if (total > bestTotal) {
                bestTotal = total;
                bestU = u;
            }
        }
        if (bestU > 0) {
            a.qEnd = (uint16_t)(a.qEnd + bestU);
            a.tEnd = (uint16_t)(a.tEnd + bestU);
            b.qStart = (uint16_t)(b.qStart - (c - bestU));
            b.tStart = (uint16_t)(b.tStart - (c - bestU));
        }
    }

    // ungapped extension of both ends
    Stretche &first = chain.front();
    {
        int32_t sum = 0;
        int farthest = 0;
        for (int p = 0; first.qStart - p >= 0 && first.tStart - p >= 0; ++p) {
            sum += M[q[first.qStart - p]][t[first.tStart - p]];
            if (sum > 0) farthest = p;
        }
        first.qStart = (uint16_t)(first.qStart - farthest);
        first.tStart = (uint16_t)(first.tStart - farthest);
    }
    Stretche &lastS = chain.back();
    {
        int32_t sum = 0;
        int farthest = 0;
        for (int p = 0; lastS.qEnd + p < qLen && lastS.tEnd + p < tLen; ++p) {
            sum += M[q[lastS.qEnd + p]][t[lastS.tEnd + p]];
            if (sum > 0) farthest = p;
        }
        lastS.qEnd = (uint16_t)(lastS.qEnd + farthest);
        lastS.tEnd = (uint16_t)(lastS.tEnd + farthest);
    }

    // path and raw score; the last stretch includes its end column so the
    // path spans exactly the reported coordinates
    bt.clear();
    int32_t raw = 0;
    int ids = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        const Stretche &s = chain[i];
        const bool isLast = i + 1 == chain.size();
        const int stop = isLast ? s.qEnd + 1 : s.qEnd;
        for (int qp = s.qStart, tp = s.tStart; qp < stop; ++qp, ++tp) {
            raw += M[q[qp]][t[tp]];
            ids += (q[qp] == t[tp]);
            bt.push_back('M');
        }
        if (isLast) break;
        const Stretche &nx = chain[i + 1];
        const int qSkip = nx.qStart - s.qEnd;
        const int tSkip = nx.tStart - s.tEnd;
        if (qSkip > 0 || tSkip > 0) {
            raw -= gapOpen;
        }
        for (int x = 0; x < tSkip; ++x) {
            bt.push_back('D');
            raw -= gapExtend;
        }
        for (int x = 0; x < qSkip; ++x) {
            bt.push_back('I');
            raw -= gapExtend;
        }
    }
    r.ok = !bt.empty();
    r.rawScore = raw;
    r.identities = ids;
    r.qStart = first.qStart;
    r.tStart = first.tStart;
    r.qEnd = lastS.qEnd;
    r.tEnd = lastS.tEnd;
    return r;
}

} // namespace

int alignbykmer(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    Debug(Debug::INFO) << "Rescore diagonals.\n";
    par.parseParameters(argc, argv, command, true, 0, 0);

    const int preload = par.dbLoadMode == 2 ? 0 : 3;
    IndexReader *targetIndex = new IndexReader(par.db2.path, par.threads, IndexReader::SEQUENCE_DATA, preload,
                                               DBReader<unsigned int>::LoadData, "");
    IndexReader *queryIndex = targetIndex;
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
    if (!par.PARAM_K.wasSet) {
        par.kmerSize = nucleotide ? 9 : 4;
    }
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
    EvalueComputation evaluer(tdbr->getAminoAcidDBSize(), matrix, gapOpen, gapExtend);

    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    resultReader.open(DBReader<unsigned int>::OrderByOffset);
    if (resultReader.isSortedByOffset() && qdbr->isSortedByOffset()) {
        qdbr->setSequentialAdvice();
    }
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), (unsigned int)par.threads, (size_t)par.compressed,
                    Dbtype::Alignment);
    writer.open();

    const int k = par.kmerSize;
    const int A = matrix->alphabetSize;
    size_t tableSize = 1;
    for (int i = 0; i < k; ++i)
        tableSize *= (size_t)A;
    const size_t total = resultReader.getSize();
    const size_t chunk =
        Util::getTotalSystemMemory() > resultReader.getTotalDataSize() ? std::max<size_t>(total, 1) : (size_t)100000000;
    for (size_t first = 0; first < total; first += chunk) {
        const size_t count = std::min(chunk, total - first);
        Debug::Progress progress(count);
#pragma omp parallel
        {
            int thread = 0;
#ifdef _OPENMP
            thread = omp_get_thread_num();
#endif
            Sequence query(par.maxSeqLen, querySeqType, matrix, (unsigned int)k, par.spacedKmerMode != 0, false, true,
                           par.spacedKmerPattern);
            Sequence target(par.maxSeqLen, targetSeqType, matrix, (unsigned int)k, par.spacedKmerMode != 0, false, true,
                            par.spacedKmerPattern);
            Indexer indexer((size_t)A, k);
            std::vector<uint16_t> firstPos(tableSize, 0xFFFF);
            std::vector<KmerPos> hits;
            hits.reserve(par.maxSeqLen + 1);
            std::vector<Stretche> stretches;
            std::vector<int64_t> pred;
            std::vector<int32_t> chainScore;
            std::vector<int32_t> prefix;
            std::string bt;
            bt.reserve(par.maxSeqLen + 1);
            std::string out;
            char line[4096];
            std::vector<char> lineBuffer;

#pragma omp for schedule(dynamic, 1)
            for (size_t id = first; id < first + count; ++id) {
                progress.updateProgress();
                const char *data = resultReader.getData(id, thread);
                const unsigned int queryKey = resultReader.getDbKey(id);
                const size_t queryId = qdbr->getId(queryKey);
                const char *qData = qdbr->getData(queryId, thread);
                const unsigned int qLen = (unsigned int)qdbr->getSeqLen(queryId);
                out.clear();
                // positions are stored in 16 bits
                const bool queryFits = qLen < 65535;
                if (queryFits) {
                    query.mapSequence(queryId, queryKey, qData, qLen);
                    while (query.hasNextKmer()) {
                        const unsigned char *kmer = query.nextKmer();
                        const size_t idx = indexer.int2index(kmer, 0, k);
                        if (firstPos[idx] == 0xFFFF) firstPos[idx] = (uint16_t)query.getCurrentPosition();
                    }
                }
                for (const char *p = data; queryFits && *p != '\0';) {
                    char key[256];
                    Util::parseKey(p, key);
                    const unsigned int targetKey = (unsigned int)strtoul(key, nullptr, 10);
                    while (*p != '\n' && *p != '\0')
                        ++p;
                    if (*p == '\n') ++p;
                    const size_t targetId = tdbr->getId(targetKey);
                    const char *tData = tdbr->getData(targetId, thread);
                    const unsigned int tLen = (unsigned int)tdbr->getSeqLen(targetId);
                    if (tLen >= 65535) continue;
                    target.mapSequence(targetId, targetKey, tData, tLen);
                    const bool isIdentity = queryId == targetId && (sameDb || par.addSelfMatches);
                    hits.clear();
                    while (target.hasNextKmer()) {
                        const unsigned char *kmer = target.nextKmer();
                        const uint16_t qp = firstPos[indexer.int2index(kmer, 0, k)];
                        if (qp != 0xFFFF) {
                            const uint16_t tp = (uint16_t)target.getCurrentPosition();
                            hits.push_back({(uint16_t)(qp - tp), qp, tp});
                        }
                    }
                    std::sort(hits.begin(), hits.end(), KmerPos::compareKmerPos);
                    buildStretches(hits, stretches);
                    PairResult pr = alignPair(stretches, query.codes, (int)qLen, target.codes, (int)tLen,
                                              matrix->scoreMatrix, k, gapOpen, gapExtend, pred, chainScore, prefix, bt);
                    if (!pr.ok) continue;
                    const int alnLen = (int)bt.size();
                    const float seqId = (float)pr.identities / (float)alnLen;
                    const float qcov = SmithWaterman::computeCov((unsigned int)pr.qStart, (unsigned int)pr.qEnd, qLen);
                    const float tcov = SmithWaterman::computeCov((unsigned int)pr.tStart, (unsigned int)pr.tEnd, tLen);
                    const double evalue = evaluer.computeEvalue(pr.rawScore, qLen);
                    const int bits = (int)(evaluer.computeBitScore(pr.rawScore) + 0.5);
                    if (isIdentity ||
                        (seqId >= par.minSeqId - FLT_EPSILON &&
                         Util::hasCoverage(par.covThr, par.covMode, qcov, tcov) && evalue <= par.evalThr)) {
                        Matcher::result_t res(targetKey, bits, qcov, tcov, seqId, evalue, alnLen, pr.qStart, pr.qEnd,
                                              (int)qLen, pr.tStart, pr.tEnd, (int)tLen, bt);
                        char *buf = line;
                        if (2 * bt.size() + 256 > sizeof(line)) {
                            lineBuffer.resize(2 * bt.size() + 256);
                            buf = lineBuffer.data();
                        }
                        const size_t len = Matcher::resultToBuffer(buf, res, true, true, false);
                        out.append(buf, len);
                    }
                }
                if (queryFits) {
                    // reset only the cells this query set
                    query.mapSequence(queryId, queryKey, qData, qLen);
                    while (query.hasNextKmer()) {
                        firstPos[indexer.int2index(query.nextKmer(), 0, k)] = 0xFFFF;
                    }
                }
                writer.writeData(out.c_str(), out.size(), queryKey, (unsigned int)thread);
            }
        }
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
