// Alignment module set-up and run: option resolution, the engine mode, the
// databases, the matrices, batches over the prefilter entries, the summary.
// The work on one prefilter entry is in AlignmentEntry.cpp.
#include "Alignment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BaseMatrix.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

// Turns the options into engine modes and opened readers, then has the run methods feed prefilter
// entries to alignEntries. The constructor settles the members the threads later read: swMode
// passes through the option branches, the altAlignments floor and the lcaAlign override before the
// switch derives engineMode from it, and the sequence types must come from the readers before
// nucleotide input can be refused or a matrix chosen. The public run overloads pick a range of
// entries and the output names; the private one writes that range in batches through one DBWriter
// and sums the counters. Refused option combinations end the process during construction.
Alignment::Alignment(const std::string &querySeqDB, const std::string &targetSeqDB, const std::string &prefDB,
                     const std::string &prefDBIndex, const std::string &outDB, const std::string &outDBIndex,
                     const Parameters &par, bool lcaAlign)
    : coverageThreshold(par.covThr), lengthCoverageThreshold(par.covThr), coverageMode(par.covMode),
      seqIdMode(par.seqIdMode), evalueThreshold(par.evalThr), seqIdThreshold(par.minSeqId), minAlnLength(par.minAlnLen),
      addSelfMatches(par.addSelfMatches), addBacktrace(par.addBacktrace), realign(par.realign),
      realignCoverageThreshold(0.0f), sameQueryTargetDb(false), scoreBias(par.scoreBias),
      realignScoreBias(par.realignScoreBias), realignMaxSeqs(par.realignMaxSeqs), engineMode(0), realignEngineMode(0),
      lcaEngineMode(0), threads(par.threads), compressed(par.compressed), outputDb(outDB), outputDbIndex(outDBIndex),
      maxSeqLen(par.maxSeqLen), querySeqType(-1), targetSeqType(-1), compBiasCorrection(par.compBiasCorr != 0),
      compBiasCorrectionScale(par.compBiasCorrScale), altAlignments(par.altAli),
      alignmentOutputMode(par.alignmentOutputMode), maxAccept(par.maxAccept), maxReject(par.maxRejected),
      wrappedScoring(par.wrappedScoring), matrix(nullptr), gapOpen(0), gapExtend(0),
      corrScoreWeight(par.corrScoreWeight), zdrop(0), lcaAlign(lcaAlign), realignMatrix(nullptr), queryReader(nullptr),
      queryIndexReader(nullptr), targetReader(nullptr), targetIndexReader(nullptr), prefilterReader(nullptr),
      bidirectionalPrefilter(false) {
    const unsigned int alignmentMode = (unsigned int)par.alignmentMode;
    if (alignmentMode == 4) {
        Debug(Debug::ERROR) << "Use rescorediagonal for ungapped alignment mode.\n";
        EXIT(EXIT_FAILURE);
    }

    unsigned int swMode = alignmentMode;
    if (lcaAlign) {
        // The first pass runs without a coverage limit, realignment then keeps at most one hit,
        // and that hit's aligned target region becomes the query of the second pass. par.covThr
        // therefore moves to realignCoverageThreshold, which both later steps test.
        realign = true;
        addBacktrace = false;
        // A zero bias means no realignMatrix is built below, so one Matcher per thread does all
        // the passes.
        realignScoreBias = 0.0f;
        realignMaxSeqs = 1;
        coverageThreshold = 0;
        realignCoverageThreshold = par.covThr;
        realignEngineMode = (alignmentMode <= 2) ? 1 : (alignmentMode == 3 ? 2 : 0);
        lcaEngineMode = (alignmentMode == 2) ? 1 : (alignmentMode == 3 ? 2 : 0);
    } else if (par.addBacktrace && par.realign) {
        // Mode 1 reaches the default case of the switch below, SW_SCORE_END, so the first pass
        // only scores. Coverage is tested after realignment instead; a non-zero coverageThreshold
        // here would drop hits before they are realigned. lengthCoverageThreshold keeps
        // par.covThr, so pairs whose lengths alone rule out the coverage are still skipped early.
        swMode = 1;
        realignEngineMode = 2;
        coverageThreshold = 0;
        realignCoverageThreshold = par.covThr;
    } else if (par.addBacktrace) {
        swMode = 3;
    } else if (par.realign) {
        swMode = 1;
        // The backtrace column is switched on, so the realignment computes the
        // path: a score-only realignment would write it empty.
        realignEngineMode = Matcher::SW_BACKTRACE;
        coverageThreshold = 0;
        realignCoverageThreshold = par.covThr;
        addBacktrace = true;
        Debug(Debug::WARNING) << "Turn on backtrace for realign.\n";
    }

    const int preloadMode = par.dbLoadMode == 2 ? 0 : 3;
    const int prefType = FileUtil::parseDbType(prefDB.c_str());
    // The flags of a database type sit in its upper 16 bits. One flag of the prefilter result
    // decides the data kind for both readers, so query and target are requested in the same form.
    const bool needSrc = ((unsigned int)prefType >> 16) & DbtypeFlag::NeedSrc;
    const unsigned int dataKind = needSrc ? IndexReader::SOURCE_SEQUENCE_DATA : IndexReader::SEQUENCE_DATA;
    targetIndexReader =
        new IndexReader(targetSeqDB, threads, dataKind, preloadMode, DBReader<unsigned int>::LoadData, "");
    // The index reader owns this reader; the destructor deletes only the index reader.
    targetReader = targetIndexReader->sequenceReader;
    // The type of the sequences served (an index reader reports the index).
    targetSeqType = targetReader->getDbtype();
    // Same database by name only: a target served from its index ("db.idx")
    // is another name, so a query's self hit there is aligned like any pair,
    // as against a copy of the database, not taken as an identity.
    if (querySeqDB == targetSeqDB) {
        sameQueryTargetDb = true;
        queryIndexReader = targetIndexReader;
        queryReader = targetReader;
        querySeqType = targetSeqType;
    } else {
        queryIndexReader = new IndexReader(querySeqDB, threads, dataKind, par.dbLoadMode == 2 ? 0 : 2,
                                           DBReader<unsigned int>::LoadData, "");
        queryReader = queryIndexReader->sequenceReader;
        querySeqType = queryReader->getDbtype();
    }
    const bool nucleotideQuery = Dbtype::base(querySeqType) == Dbtype::Nucleotide;

    if (altAlignments > 0) {
        if (nucleotideQuery) {
            Debug(Debug::ERROR) << "Alternative alignments are not supported for nucleotides.\n";
            EXIT(EXIT_FAILURE);
        }
        // computeAlternativeAlignment masks the target between dbStartPos and dbEndPos, so the
        // engine has to deliver start positions too. Modes 0 and 1 rise to 2 (SW_SCORE_START_COV),
        // while 3 stays at 3.
        swMode = std::max(swMode, 2u);
    }
    // Realignment (and the second pass of lcaalign) aligns without the
    // prefilter diagonal, which the nucleotide aligner needs: refuse it here
    // instead of failing on the first hit.
    if (nucleotideQuery && lcaAlign) {
        Debug(Debug::ERROR) << "lcaalign does not support nucleotide queries: its realignment pass has no diagonal "
                               "for the nucleotide aligner. Use align instead.\n";
        EXIT(EXIT_FAILURE);
    }
    if (nucleotideQuery && realign) {
        Debug(Debug::ERROR) << "--realign does not support nucleotide queries: realignment has no diagonal "
                               "for the nucleotide aligner. Run align without --realign.\n";
        EXIT(EXIT_FAILURE);
    }
    if (lcaAlign) {
        swMode = (unsigned int)lcaEngineMode;
    }

    switch (swMode) {
    case 2:
        engineMode = Matcher::SW_SCORE_START_COV;
        break;
    case 3:
        engineMode = Matcher::SW_BACKTRACE;
        break;
    case 0:
        // Takes par.covThr, not the coverageThreshold member, which lcaAlign has already set to 0:
        // with a coverage option of 0.8 and no identity limit this still yields
        // SW_SCORE_START_COV.
        engineMode = (int)initSWMode(0, par.covThr, par.minSeqId);
        break;
    default:
        engineMode = Matcher::SW_SCORE_END;
        break;
    }
    if (engineMode == (int)Matcher::SW_SCORE_START_COV) {
        Debug(Debug::INFO) << "Compute score and coverage\n";
    } else if (engineMode == (int)Matcher::SW_BACKTRACE) {
        Debug(Debug::INFO) << "Compute score, coverage and sequence identity\n";
    } else {
        Debug(Debug::INFO) << "Compute score only\n";
    }

    if (wrappedScoring) {
        // alignEntries maps a wrapped query as two copies in a row, so a query of 1000 letters
        // needs room for 2000 in the Sequence and Matcher buffers sized from maxSeqLen.
        maxSeqLen = maxSeqLen * 2;
        if (!nucleotideQuery) {
            Debug(Debug::ERROR) << "Wrapped scoring is only supported for nucleotides\n";
            EXIT(EXIT_FAILURE);
        }
    }

    if (querySeqType == -1 || targetSeqType == -1) {
        Debug(Debug::ERROR)
            << "Please recreate your database or add a .dbtype file to your sequence/profile database.\n";
        EXIT(EXIT_FAILURE);
    }
    // With 3 queries and 16 threads only 3 are used. An empty query database leaves the count
    // alone, since 0 threads would be invalid. This comes before the prefilter reader is built, as
    // that reader, the writer and the parallel region share the reduced count.
    if ((size_t)threads > queryReader->getSize() && queryReader->getSize() > 0) {
        threads = (int)queryReader->getSize();
    }
    Debug(Debug::INFO) << "Query database size: " << queryReader->getSize() << " type: " << queryReader->getDbTypeName()
                       << "\n";
    Debug(Debug::INFO) << "Target database size: " << targetReader->getSize()
                       << " type: " << targetReader->getDbTypeName() << "\n";

    prefilterReader =
        new DBReader<unsigned int>(prefDB.c_str(), prefDBIndex.c_str(), threads, DBReader<unsigned int>::LoadData);
    prefilterReader->open(DBReader<unsigned int>::OrderByOffset);
    // Only with this type does alignEntries read a negative second column as a hit on the reverse
    // strand; otherwise the sign is ignored.
    bidirectionalPrefilter = Dbtype::base(prefilterReader->getDbtype()) == Dbtype::BiDirectionalPrefilter;

    if (nucleotideQuery) {
        matrix = new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, scoreBias);
        gapOpen = par.gapOpen.values.nucleotides();
        gapExtend = par.gapExtend.values.nucleotides();
        zdrop = par.zdrop;
    } else {
        matrix = new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, scoreBias);
        gapOpen = par.gapOpen.values.aminoacids();
        gapExtend = par.gapExtend.values.aminoacids();
        Matcher::checkStripedGapCosts(gapOpen, gapExtend);
    }
    // The realignment bias is added to scoreBias, not used in its place. When it is 0 the pointer
    // stays null, and alignEntries takes that as the sign to realign with the first-pass Matcher.
    if (realign && realignScoreBias != 0.0f) {
        if (nucleotideQuery) {
            realignMatrix =
                new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, scoreBias + realignScoreBias);
        } else {
            realignMatrix =
                new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, scoreBias + realignScoreBias);
        }
    }
}

Alignment::~Alignment() {
    delete realignMatrix;
    delete matrix;
    // With equal database names both pointers hold the same IndexReader, so it must be deleted
    // once only, through targetIndexReader.
    if (!sameQueryTargetDb) {
        delete queryIndexReader;
    }
    delete targetIndexReader;
    if (prefilterReader != nullptr) {
        prefilterReader->close();
        delete prefilterReader;
    }
}

// Maps the option value to an engine mode; value 1 and unknown values give the score-only engine.
unsigned int Alignment::initSWMode(unsigned int alignmentMode, float covThr, float seqIdThr) {
    switch (alignmentMode) {
    case 2:
        return Matcher::SW_SCORE_START_COV;
    case 3:
        return Matcher::SW_BACKTRACE;
    case 0:
        // Mode 0 derives the depth from the thresholds: coverage 0.8 with identity 0 needs start
        // positions, coverage 0.8 with identity 0.3 needs the backtrace, and without a coverage
        // limit the result is SW_SCORE_END whatever the identity limit.
        if (seqIdThr == 0.0f && covThr > 0.0f) {
            return Matcher::SW_SCORE_START_COV;
        }
        if (seqIdThr > 0.0f && covThr > 0.0f) {
            return Matcher::SW_BACKTRACE;
        }
        return Matcher::SW_SCORE_END;
    default:
        return Matcher::SW_SCORE_END;
    }
}

// Limits are inclusive, so an e-value equal to evalThr passes. An identity passes whatever its
// values are; alignEntries handles identities itself and passes false here.
bool Alignment::checkCriteria(Matcher::result_t &res, bool isIdentity, double evalThr, double seqIdThr, int alnLenThr,
                              int covMode, float covThr) {
    const bool hasCov = Util::hasCoverage(covThr, covMode, res.qcov, res.dbcov);
    if (isIdentity) {
        return true;
    }
    return hasCov && evalThr >= res.eval && (double)res.seqId >= seqIdThr && res.alnLength >= alnLenThr;
}

uint64_t Alignment::estimateHDDMemoryConsumption(int dbSize, int maxSeqs) {
    const int32_t base = dbSize * maxSeqs * 21;
    return (uint64_t)((double)base * 1.75 * 2.0);
}

void Alignment::run() {
    run(outputDb, outputDbIndex, 0, prefilterReader->getSize(), false);
}

void Alignment::run(unsigned int mpiRank, unsigned int mpiNumProc) {
    size_t dbFrom = 0;
    size_t dbSize = 0;
    prefilterReader->decomposeDomainByAminoAcid(mpiRank, mpiNumProc, &dbFrom, &dbSize);
    Debug(Debug::INFO) << "Compute split from " << dbFrom << " to " << dbFrom + dbSize << "\n";
    std::pair<std::string, std::string> tmp = Util::createTmpFileNames(outputDb, outputDbIndex, (int)mpiRank);
    run(tmp.first, tmp.second, dbFrom, dbSize, true);
    std::vector<std::pair<std::string, std::string>> parts;
    // Names are built by the same call that each rank uses for its own output, so the list matches
    // the ranks' files, in rank order.
    for (unsigned int p = 0; p < mpiNumProc; ++p) {
        parts.push_back(Util::createTmpFileNames(outputDb, outputDbIndex, (int)p));
    }
    DBWriter::mergeResults(outputDb, outputDbIndex, parts, false);
}

void Alignment::run(const std::string &outDB, const std::string &outDBIndex, size_t dbFrom, size_t dbSize, bool merge) {
    const int prefType = prefilterReader->getDbtype();
    const int base = alignmentOutputMode == 1 ? Dbtype::Clustering : Dbtype::Alignment;
    // Carries bits 17 to 30 of the prefilter type into the output type and drops bits 16 and 31:
    // an upper half of 0x8003 becomes 0x0002.
    const int outType = (int)((unsigned int)base | (((((unsigned int)prefType) >> 16) & 0x7ffeu) << 16));
    DBWriter dbw(outDB.c_str(), outDBIndex.c_str(), (unsigned int)threads, (size_t)compressed, outType);
    dbw.open();
    // An empty range still leaves a valid, closed output. Returning here also keeps batchSize and
    // the divisor of the last statistic from being 0.
    if (dbSize == 0) {
        dbw.close(merge, true);
        return;
    }
    EvalueComputation evaluer(targetReader->getAminoAcidDBSize(), matrix, gapOpen, gapExtend);

    // One batch if the prefilter data is smaller than the system memory, otherwise a million
    // entries at a time: 2,500,000 entries make 3 batches, the last with 500,000.
    const size_t batchSize =
        Util::getTotalSystemMemory() > prefilterReader->getTotalDataSize() ? dbSize : (size_t)1000000;
    const size_t batches = (dbSize + batchSize - 1) / batchSize;
    size_t alignmentsNum = 0;
    size_t totalPassedNum = 0;
    for (size_t b = 0; b < batches; ++b) {
        const size_t first = dbFrom + b * batchSize;
        const size_t count = std::min(batchSize, dbFrom + dbSize - first);
        alignEntries(dbw, evaluer, first, count, alignmentsNum, totalPassedNum);
        // The parallel region ended with alignEntries, so no thread still holds a pointer into the
        // prefilter data when it is remapped.
        if (b + 1 < batches) {
            prefilterReader->remapData();
        }
    }
    dbw.close(merge, true);

    // Both counters cover the first pass only: alternative alignments, realignments and the second
    // pass of lcaalign are not counted, so the passed pairs may differ from the records written.
    Debug(Debug::INFO) << alignmentsNum << " alignments calculated\n";
    Debug(Debug::INFO) << totalPassedNum << " sequence pairs passed the thresholds";
    if (alignmentsNum > 0) {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "%f", (double)totalPassedNum / (double)alignmentsNum);
        Debug(Debug::INFO) << " (" << buffer << " of overall calculated)";
    }
    Debug(Debug::INFO) << "\n";
    char perQuery[64];
    snprintf(perQuery, sizeof(perQuery), "%f", (double)totalPassedNum / (double)dbSize);
    Debug(Debug::INFO) << perQuery << " hits per query sequence\n";
}
