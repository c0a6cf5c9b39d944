// Command `rescorediagonal`: scores every prefilter hit along its diagonal
// without gaps (Hamming distance, local ungapped score, local ungapped
// alignment, whole overlap or longest window-quality stretch) and keeps it by
// e-value, identity, coverage and length; writes prefilter hit lines (modes 0
// and 1) or alignment result lines (modes 2 to 4).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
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
#include "DistanceCalculator.h"
#include "EvalueComputation.h"
#include "IndexReader.h"
#include "Itoa.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "QueryMatcher.h"
#include "QuelmoMPI.h"
#include "StripedSmithWaterman.h"
#include "SubstitutionMatrix.h"
#include "Util.h"
#include "embedded_data.h"

namespace {

// Letter-indexed byte scores: entry [a][b] scores the residue codes of letters a, b.
struct FastMatrix {
    std::vector<char> block;
    std::vector<const char *> rows;
    explicit FastMatrix(const BaseMatrix &m) : block(123 * 123), rows(123) {
        const int A = m.alphabetSize;
        for (int a = 0; a < 123; ++a) {
            rows[a] = block.data() + a * 123;
            for (int b = 0; b < 123; ++b) {
                unsigned int ca = m.letterToCode[a], cb = m.letterToCode[b];
                ca = ca < (unsigned int)A ? ca : (unsigned int)(A - 1);
                cb = cb < (unsigned int)A ? cb : (unsigned int)(A - 1);
                block[a * 123 + b] = (char)(int8_t)m.scoreMatrix[ca][cb];
            }
        }
    }
};

inline unsigned int li(char c) {
    const unsigned char u = (unsigned char)c;
    return u < 123 ? u : (unsigned int)'X';
}

struct Candidate {
    int diagonal = 0;
    int distance = 0;
    unsigned int overlap = 0;
    int score = 0;
    int start = -1;
    int end = -1;
};

struct Work {
    const Parameters *par;
    DBWriter *writer;
    DBReader<unsigned int> *prefilter;
    DBReader<unsigned int> *queryReader;
    DBReader<unsigned int> *targetReader;
    BaseMatrix *matrix;
    const char *const *fastMatrix;
    EvalueComputation *evaluer;
    float scorePerColThr;
    bool sameDb;
    bool bidirectional;
    int rescoreMode;
};

// Scores one overlap of n columns by the rescore mode.
void scoreOverlap(const Work &w, const char *q, const char *t, unsigned int n, int &score, int &start, int &end) {
    const char *const *M = w.fastMatrix;
    switch (w.rescoreMode) {
    case 0: {
        int ids = 0;
        for (unsigned int i = 0; i < n; ++i)
            ids += (q[i] == t[i]);
        score = ids;
        start = end = -1;
        break;
    }
    case 1: {
        int s = 0, best = 0;
        for (unsigned int i = 0; i < n; ++i) {
            s += M[li(q[i])][li(t[i])];
            s = std::max(s, 0);
            best = std::max(best, s);
        }
        score = best;
        start = end = -1;
        break;
    }
    case 2: {
        int s = 0, best = 0, reset = -1;
        start = end = 0;
        for (unsigned int i = 0; i < n; ++i) {
            const int x = s + M[li(q[i])][li(t[i])];
            if (x <= 0) reset = (int)i;
            s = std::max(x, 0);
            if (s > best) {
                best = s;
                end = (int)i;
                start = reset + 1;
            }
        }
        score = best;
        break;
    }
    case 3: {
        DistanceCalculator::LocalAlignment a =
            DistanceCalculator::computeGlobalSubstitutionStartEndDistance<char>(q, t, n, M);
        score = a.score;
        start = a.startPos;
        end = a.endPos;
        break;
    }
    default: {
        DistanceCalculator::LocalAlignment a =
            DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance<char>(q, t, n, M, 20, 5);
        score = a.score;
        start = a.startPos;
        end = a.endPos;
        break;
    }
    }
}

void rescoreEntries(const Work &w, size_t first, size_t count, Debug::Progress &progress) {
    const Parameters &par = *w.par;
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        std::string out;
        out.reserve(1000000);
        std::vector<Matcher::result_t> alnResults;
        alnResults.reserve(300);
        std::vector<hit_t> hits;
        hits.reserve(300);
        std::vector<char> revComp(par.maxSeqLen + 1);
        std::string queryCopy;
        queryCopy.reserve(32768);
        std::string doubled;
        char buffer[1024];
        const int *complement = w.bidirectional ? static_cast<NucleotideMatrix *>(w.matrix)->complementCodes : nullptr;

#pragma omp for schedule(dynamic, 1)
        for (size_t id = first; id < first + count; ++id) {
            progress.updateProgress();
            const char *data = w.prefilter->getData(id, thread);
            const unsigned int queryKey = w.prefilter->getDbKey(id);
            out.clear();
            if (*data != '\0') {
                const size_t queryId = w.queryReader->getId(queryKey);
                const char *querySeq = w.queryReader->getData(queryId, thread);
                const int qLen = (int)w.queryReader->getSeqLen(queryId);
                int L = qLen;
                if (par.wrappedScoring) {
                    doubled.assign(querySeq, (size_t)qLen);
                    doubled.append(querySeq, (size_t)qLen);
                    querySeq = doubled.c_str();
                    L = 2 * qLen;
                }
                if (w.bidirectional) {
                    if ((size_t)L + 1 > revComp.size()) revComp.resize((size_t)L + 1);
                    const int A = w.matrix->alphabetSize;
                    for (int j = 0; j < L; ++j) {
                        unsigned int c = w.matrix->letterToCode[(unsigned char)querySeq[L - 1 - j]];
                        c = c < (unsigned int)A ? c : (unsigned int)(A - 1);
                        revComp[j] = w.matrix->codeToLetter[complement[c]];
                    }
                }
                if (w.sameDb && DBReader<unsigned int>::isCompressed(w.queryReader->getDbtype())) {
                    queryCopy.assign(querySeq, (size_t)L);
                    querySeq = queryCopy.c_str();
                }

                // prefilter lines: exactly three words
                hits.clear();
                for (const char *line = data; *line != '\0';) {
                    const char *words[3];
                    size_t n = 0;
                    const char *p = line;
                    while (*p != '\n' && *p != '\0' && n < 254) {
                        while (*p == ' ' || *p == '\t')
                            ++p;
                        if (*p == '\n' || *p == '\0') break;
                        if (n < 3) words[n] = p;
                        ++n;
                        while (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\0')
                            ++p;
                    }
                    if (n != 3) {
                        Debug(Debug::INFO)
                            << "Invalid prefilter input: cols = " << n << " wordCnt[0]: " << line << "\n";
                        EXIT(EXIT_FAILURE);
                    }
                    hit_t h;
                    h.targetId = (unsigned int)strtoul(words[0], nullptr, 10);
                    h.score = (int)strtol(words[1], nullptr, 10);
                    h.diagonal = (short)strtol(words[2], nullptr, 10);
                    hits.push_back(h);
                    line = (*p == '\n') ? p + 1 : p;
                }

                std::vector<hit_t> outHits;
                for (const hit_t &hit : hits) {
                    const bool reverseHit = w.bidirectional && hit.score < 0;
                    const char *qText = reverseHit ? revComp.data() : querySeq;
                    const size_t targetId = w.targetReader->getId(hit.targetId);
                    const bool isIdentity = queryId == targetId && (w.sameDb || par.addSelfMatches);
                    const char *targetSeq = w.targetReader->getData(targetId, thread);
                    const int tLen = (int)w.targetReader->getSeqLen(targetId);
                    if (!Util::canBeCovered(par.covThr, par.covMode, (float)qLen, (float)tLen)) {
                        continue;
                    }
                    Candidate best;
                    const int D = (int)(uint16_t)hit.diagonal;
                    auto consider = [&](int diag, int distance, int qOff, int tOff, unsigned int n) {
                        if (n == 0) return;
                        int s, st, en;
                        scoreOverlap(w, qText + qOff, targetSeq + tOff, n, s, st, en);
                        if (s > best.score) {
                            best.diagonal = diag;
                            best.distance = distance;
                            best.overlap = n;
                            best.score = s;
                            best.start = st;
                            best.end = en;
                        }
                    };
                    const bool circular = par.wrappedScoring && qLen >= tLen;
                    if (!circular) {
                        for (int k = 1; k <= tLen / 32768 + 1; ++k) {
                            const int d = D - 65536 * k;
                            if (-d >= tLen) continue;
                            consider(d, -d, 0, -d, (unsigned int)std::min(qLen, tLen + d));
                        }
                        for (int k = 0; k <= qLen / 65536; ++k) {
                            const int d = D + 65536 * k;
                            if (d >= qLen) continue;
                            consider(d, d, d, 0, (unsigned int)std::min(tLen, qLen - d));
                        }
                    } else {
                        const unsigned int n = (unsigned int)std::min(tLen, qLen);
                        for (int64_t d = (int64_t)D - 65536; d > -tLen; d -= 65536) {
                            const int off = qLen + (int)d;
                            consider(off, off, off, 0, n);
                        }
                        for (int64_t d = D; d < qLen; d += 65536) {
                            consider((int)d, (int)d, (int)d, 0, n);
                        }
                    }

                    const int S = best.score;
                    const unsigned int n = best.overlap;
                    const float qcovDiag = (float)n / (float)qLen;
                    const float tcovDiag = (float)n / (float)tLen;
                    float seqId = 0.0f;
                    double evalue = 0.0;
                    int bitScore = 0;
                    int alnLen = (int)n;
                    float qcov = qcovDiag, tcov = tcovDiag;
                    int qStart = -1, qEnd = -1, tStart = -1, tEnd = -1;
                    if (w.rescoreMode == 0) {
                        seqId = Util::computeSeqId(par.seqIdMode, S, qLen, tLen, (int)n);
                    } else {
                        evalue = w.evaluer->computeEvalue(S, qLen);
                        bitScore = (int)(w.evaluer->computeBitScore(S) + 0.5);
                    }
                    if (w.rescoreMode == 1) {
                        alnLen = 0;
                    } else if (w.rescoreMode >= 2) {
                        if (best.diagonal >= 0) {
                            qStart = best.distance + best.start;
                            qEnd = best.distance + best.end;
                            tStart = best.start;
                            tEnd = best.end;
                        } else {
                            qStart = best.start;
                            qEnd = best.end;
                            tStart = best.distance + best.start;
                            tEnd = best.distance + best.end;
                        }
                        alnLen = best.end - best.start + 1;
                        // no positive overlap leaves no aligned column to count
                        if (best.start >= 0 && (evalue <= par.evalThr || isIdentity)) {
                            int ids = 0;
                            for (int k = 0; k < alnLen; ++k) {
                                ids += ((qText[qStart + k] & ~0x20) == (targetSeq[tStart + k] & ~0x20));
                            }
                            seqId = Util::computeSeqId(par.seqIdMode, ids, qLen, tLen, alnLen);
                        }
                        qcov = SmithWaterman::computeCov((unsigned int)qStart, (unsigned int)qEnd, (unsigned int)qLen);
                        tcov = SmithWaterman::computeCov((unsigned int)tStart, (unsigned int)tEnd, (unsigned int)tLen);
                        if (reverseHit) {
                            qStart = L - qStart - 1;
                            qEnd = L - qEnd - 1;
                        }
                    }

                    bool accept = false;
                    if (par.filterHits && n > 0 && (float)S / (float)n >= w.scorePerColThr) {
                        accept = true;
                    } else if (isIdentity) {
                        accept = true;
                    } else if (alnLen >= par.minAlnLen && Util::hasCoverage(par.covThr, par.covMode, qcov, tcov) &&
                               seqId >= par.minSeqId - FLT_EPSILON && evalue <= par.evalThr) {
                        accept = true;
                    }
                    if (!accept) {
                        continue;
                    }
                    if (w.rescoreMode >= 2) {
                        std::string bt;
                        if (par.addBacktrace) {
                            bt = SSTR(alnLen) + "M";
                        }
                        alnResults.emplace_back(hit.targetId, bitScore, qcov, tcov, seqId, evalue, alnLen, qStart, qEnd,
                                                qLen, tStart, tEnd, tLen, bt);
                    } else {
                        hit_t h;
                        h.targetId = hit.targetId;
                        h.score = w.rescoreMode == 1 ? bitScore : (int)(seqId * 100);
                        if (reverseHit) h.score = -h.score;
                        h.diagonal = (short)best.diagonal;
                        outHits.push_back(h);
                    }
                }
                if (par.sortResults > 0) {
                    std::sort(alnResults.begin(), alnResults.end(), Matcher::compareHits);
                    std::sort(outHits.begin(), outHits.end(), hit_t::compareHitsByScoreAndId);
                }
                for (const Matcher::result_t &r : alnResults) {
                    std::string line(256 + 2 * r.backtrace.size(), '\0');
                    const size_t len = Matcher::resultToBuffer(&line[0], r, par.addBacktrace, false, false);
                    out.append(line.data(), len);
                }
                for (const hit_t &h : outHits) {
                    const size_t len = QueryMatcher::prefilterHitToBuffer(buffer, h);
                    out.append(buffer, len);
                }
                alnResults.clear();
            }
            w.writer->writeData(out.c_str(), out.size(), queryKey, (unsigned int)thread);
        }
    }
}

} // namespace

int doRescorediagonal(Parameters &par, DBWriter &resultWriter, DBReader<unsigned int> &resultReader, size_t dbFrom,
                      size_t dbSize) {
    const int preloadTarget = par.dbLoadMode == 2 ? 0 : 3;
    IndexReader *targetIndex = new IndexReader(par.db2.path, par.threads, IndexReader::SEQUENCE_DATA, preloadTarget,
                                               DBReader<unsigned int>::LoadData, "");
    IndexReader *queryIndex = targetIndex;
    const bool sameDb = par.db1.path == par.db2.path;
    if (!sameDb) {
        queryIndex = new IndexReader(par.db1.path, par.threads, IndexReader::SEQUENCE_DATA, par.dbLoadMode == 2 ? 0 : 2,
                                     DBReader<unsigned int>::LoadData, "");
    }
    DBReader<unsigned int> *qdbr = queryIndex->sequenceReader;
    DBReader<unsigned int> *tdbr = targetIndex->sequenceReader;
    const bool nucleotide = Dbtype::base(qdbr->getDbtype()) == Dbtype::Nucleotide;
    if (par.wrappedScoring && !nucleotide) {
        Debug(Debug::ERROR) << "Wrapped scoring is only supported for nucleotides.\n";
        EXIT(EXIT_FAILURE);
    }
    if (resultReader.isSortedByOffset() && qdbr->isSortedByOffset()) {
        qdbr->setSequentialAdvice();
    }
    BaseMatrix *matrix;
    if (nucleotide) {
        matrix = new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f);
    } else {
        matrix = new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
    }
    FastMatrix fast(*matrix);

    int rescoreMode = par.rescoreMode;
    float scorePerColThr = 0.0f;
    if (par.filterHits) {
        if (rescoreMode == 0) {
            Debug(Debug::WARNING) << "HAMMING distance can not be used to filter hits. Using --rescore-mode 1\n";
            rescoreMode = 1;
        }
        const std::string table =
            par.covMode != 0 ? std::string((const char *)CovSeqidQscPercMinDiagTargetCov_lib,
                                           CovSeqidQscPercMinDiagTargetCov_lib_len)
                             : std::string((const char *)CovSeqidQscPercMinDiag_lib, CovSeqidQscPercMinDiag_lib_len);
        scorePerColThr = parsePrecisionLib(table, par.minSeqId, par.covThr, 0.99);
    }
    // reverse-strand hits exist for nucleotide queries only
    const bool bidirectional = nucleotide && Dbtype::base(resultReader.getDbtype()) == Dbtype::BiDirectionalPrefilter;
    EvalueComputation evaluer(tdbr->getAminoAcidDBSize(), matrix);

    Work w{&par,     &resultWriter,  &resultReader, qdbr,          tdbr,       matrix, fast.rows.data(),
           &evaluer, scorePerColThr, sameDb,        bidirectional, rescoreMode};
    const size_t chunk = resultReader.getTotalDataSize() < Util::getTotalSystemMemory() ? std::max<size_t>(dbSize, 1)
                                                                                        : (size_t)100000000;
    const size_t passes = std::max<size_t>(1, (dbSize + chunk - 1) / chunk);
    for (size_t p = 0; p < passes; ++p) {
        const size_t first = dbFrom + p * chunk;
        const size_t count = std::min(chunk, dbFrom + dbSize - first);
        Debug::Progress progress(count);
        rescoreEntries(w, first, count, progress);
        resultReader.remapData();
    }
    if (!sameDb) {
        delete queryIndex;
    }
    delete targetIndex;
    delete matrix;
    return 0;
}

int rescorediagonal(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    resultReader.open(DBReader<unsigned int>::OrderByOffset);
    const int outType = (par.rescoreMode >= 2 && par.rescoreMode <= 4) ? Dbtype::Alignment : resultReader.getDbtype();
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), (unsigned int)par.threads, (size_t)par.compressed,
                    outType);
    writer.open();
    const int status = doRescorediagonal(par, writer, resultReader, 0, resultReader.getSize());
    writer.close(false, true);
    resultReader.close();
    return status;
}
