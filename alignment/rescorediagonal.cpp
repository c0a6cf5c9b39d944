// Command `rescorediagonal`: scores every prefilter hit along its diagonal
// without gaps and keeps it by e-value, identity, coverage and length (the
// scoring is DiagonalRescorer's); writes prefilter hit lines (modes 0 and 1)
// or alignment result lines (modes 2 to 4).
#include <algorithm>
#include <string>

#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "DiagonalRescorer.h"
#include "DistanceCalculator.h"
#include "EvalueComputation.h"
#include "IndexReader.h"
#include "NucleotideMatrix.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "SubstitutionMatrix.h"
#include "Util.h"
#include "embedded_data.h"

// Rescores the entries dbFrom to dbFrom + dbSize - 1. The writer and result reader belong to the
// caller, which opens and closes them; the sequence indexes and the matrix are created and freed
// here.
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
    // The check needs the query database type, so it cannot run before the index is open.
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

    // A local copy, because filtering may raise it while par stays as given. The caller picks the
    // output type from par.rescoreMode, and since 0 and 1 lead to the same type there, the switch
    // below does not upset it.
    int rescoreMode = par.rescoreMode;
    // Stays 0 unless filterHits asks for a threshold from the tables.
    float scorePerColThr = 0.0f;
    if (par.filterHits) {
        if (rescoreMode == 0) {
            Debug(Debug::WARNING) << "HAMMING distance can not be used to filter hits. Using --rescore-mode 1\n";
            rescoreMode = 1;
        }
        // Coverage mode 0 has its own table; the other modes share the target coverage one. The
        // lengths are passed explicitly, so the embedded bytes need no terminator.
        const std::string table =
            par.covMode != 0 ? std::string((const char *)CovSeqidQscPercMinDiagTargetCov_lib,
                                           CovSeqidQscPercMinDiagTargetCov_lib_len)
                             : std::string((const char *)CovSeqidQscPercMinDiag_lib, CovSeqidQscPercMinDiag_lib_len);
        // Picks the score per column threshold that the table holds for the requested identity and
        // coverage.
        scorePerColThr = parsePrecisionLib(table, par.minSeqId, par.covThr, 0.99);
    }
    // reverse-strand hits exist for nucleotide queries only
    const bool bidirectional = nucleotide && Dbtype::base(resultReader.getDbtype()) == Dbtype::BiDirectionalPrefilter;
    EvalueComputation evaluer(tdbr->getAminoAcidDBSize(), matrix);

    // One const instance serves all threads; whatever changes during scoring lives in the
    // Workspace of each thread. It gets the local rescoreMode, not the one in par.
    const DiagonalRescorer rescorer(par, matrix, &evaluer, qdbr, tdbr, scorePerColThr, sameDb, bidirectional,
                                    rescoreMode);
    // One pass if the results are smaller than system memory, else passes of 100000000 entries.
    // The lower bound of 1 protects the division below when dbSize is 0.
    const size_t chunk = resultReader.getTotalDataSize() < Util::getTotalSystemMemory() ? std::max<size_t>(dbSize, 1)
                                                                                        : (size_t)100000000;
    // For dbSize 250000000 and the fixed chunk this gives 3 passes, the last starting at dbFrom +
    // 200000000 with 50000000 entries. With dbSize 0 a single pass with count 0 runs.
    const size_t passes = std::max<size_t>(1, (dbSize + chunk - 1) / chunk);
    for (size_t p = 0; p < passes; ++p) {
        const size_t first = dbFrom + p * chunk;
        const size_t count = std::min(chunk, dbFrom + dbSize - first);
        Debug::Progress progress(count);
        struct State {
            DiagonalRescorer::Workspace ws;
            std::string out;
        };
        ParallelEntries::run(
            par.threads, first, count, progress, ParallelEntries::Schedule::Dynamic, 1,
            [&](unsigned int) {
                State state{DiagonalRescorer::Workspace(par.maxSeqLen), std::string()};
                // Reserved once per thread, as the same buffer is handed on from entry to entry.
                state.out.reserve(1000000);
                return state;
            },
            [&](State &state, size_t id, unsigned int thread) {
                const unsigned int queryKey = resultReader.getDbKey(id);
                // The buffer is not cleared in this lambda, so rescoreEntry has to start it afresh
                // for each entry.
                rescorer.rescoreEntry(resultReader.getData(id, (int)thread), queryKey, resultReader.getDataFileName(),
                                      thread, state.ws, state.out);
                resultWriter.writeData(state.out.c_str(), state.out.size(), queryKey, thread);
            });
        resultReader.remapData();
    }
    // In the single database case queryIndex is an alias, and deleting it as well would free the
    // same object twice.
    if (!sameDb) {
        delete queryIndex;
    }
    delete targetIndex;
    delete matrix;
    return 0;
}

// Sets up the result reader and writer, then rescores the whole database as one range. MPI is
// initialised before the arguments are parsed.
int rescorediagonal(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    resultReader.open(DBReader<unsigned int>::OrderByOffset);
    // Modes 2 to 4 write alignments. Otherwise the input type is passed on, so a bidirectional
    // prefilter result stays marked as one.
    const int outType = (par.rescoreMode >= 2 && par.rescoreMode <= 4) ? Dbtype::Alignment : resultReader.getDbtype();
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), (unsigned int)par.threads, (size_t)par.compressed,
                    outType);
    writer.open();
    const int status = doRescorediagonal(par, writer, resultReader, 0, resultReader.getSize());
    writer.close(false, true);
    resultReader.close();
    return status;
}
