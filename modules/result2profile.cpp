// result2profile and filterresult: the search result of every query becomes a
// query-centred MSA, which is filtered; result2profile writes the query's
// profile computed from the kept rows, filterresult the kept hits as alignment
// lines with backtrace.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "Masker.h"
#include "MsaFilter.h"
#include "MultipleAlignment.h"
#include "PSSMCalculator.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "ResultEntry.h"
#include "ResultMsa.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <algorithm>
#include <climits>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Runs two commands through runResult2profile, whose filterResult flag decides the E-value limit,
// the output type and what is written per query. Each thread maps a query, gathers its hits and
// builds an MSA without extra columns for deletions; the filter then leaves the kept rows and
// their results at the front, with a count that includes the query. From there either the kept
// hits are printed as lines, or a profile is computed and, for database output, corrected and
// masked as requested before it is serialised. The matrix and setup are shared by all threads,
// while workers, calculators and text buffers belong to one thread.
bool rowHasGap(const char *row, size_t length) {
    for (size_t c = 0; c < length; c++) {
        if (static_cast<unsigned char>(row[c]) == MultipleAlignment::GAP) {
            return true;
        }
    }
    return false;
}

// Reserves two characters per backtrace state plus 1024 for the other fields: 300 states need 1624
// bytes. The buffer only grows, so one per thread serves all its lines without a new allocation
// each time.
void appendResult(std::string &out, std::vector<char> &buffer, const Matcher::result_t &result) {
    const size_t needed = 2 * result.backtrace.size() + 1024;
    if (buffer.size() < needed) {
        buffer.resize(needed);
    }
    const size_t length = Matcher::resultToBuffer(buffer.data(), result, true, true, false);
    out.append(buffer.data(), length);
}

int runResult2profile(int argc, const char **argv, const Command &command, bool filterResult) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    // Set before parsing, so filtering is on by default and an option can still turn it off for
    // profiles.
    par.filterMsa = 1;
    if (filterResult) {
        QuelmoParameter *shown[] = {&par.PARAM_ADD_SELF_MATCHES,
                                    &par.PARAM_MAX_SEQ_ID,
                                    &par.PARAM_QSC,
                                    &par.PARAM_QID,
                                    &par.PARAM_COV,
                                    &par.PARAM_DIFF};
        for (QuelmoParameter *option : shown) {
            // Clears only the expert bit and keeps the other categories. The option objects belong
            // to the global Parameters instance, so this has to happen before parsing for any help
            // text to reflect it.
            option->category &= ~Parameters::CAT_EXPERT;
        }
        par.overrideParameterDescription(par.PARAM_ADD_SELF_MATCHES, "keep the query (representative) sequence");
    }
    par.parseParameters(argc, argv, command, false, 0, 0);
    if (!filterResult) {
        // The profile limit can never be looser than the search limit: with evalThr 0.001 and
        // eProfile 0.1 it becomes 0.001. The parameters are printed after this step so that they
        // show the value in use.
        par.eProfile = std::min(par.evalThr, par.eProfile);
    }
    par.printParameters(command.name, argc, argv, *command.options);
    const std::vector<int> qid = ResultMsa::parseQidList(par.qid);
    const bool textMode = par.profileOutputMode == 1;

    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    // A flat text file lists the queries in key order for any thread count.
    resultReader.open(textMode ? DBReader<unsigned int>::OrderNatural : DBReader<unsigned int>::OrderByOffset);
    const ParallelEntries::Schedule schedule =
        textMode ? ParallelEntries::Schedule::Static : ParallelEntries::Schedule::Dynamic;
    const bool sameDatabase = par.db1.path == par.db2.path;
    const bool targetIsIndex = Dbtype::base(FileUtil::parseDbType(par.db2.path.c_str())) == Dbtype::Index;
    // Read from the open result reader, so the results have to be opened before the target
    // database is chosen.
    const bool needSrc = (((unsigned int)resultReader.getDbtype() >> 16) & DbtypeFlag::NeedSrc) != 0;
    // A plain database used for both sides is not preloaded; an index, or a separate target, is
    // preloaded unless the load mode is 2.
    const bool preloadTarget = par.dbLoadMode != 2 && (targetIsIndex || !sameDatabase);
    IndexReader targets(par.db2.path, par.threads,
                        targetIsIndex && needSrc ? IndexReader::SOURCE_SEQUENCE_DATA : IndexReader::SEQUENCE_DATA,
                        preloadTarget ? 3 : 0, DBReader<unsigned int>::LoadData, "");
    DBReader<unsigned int> *targetReader = targets.sequenceReader;
    const int targetType = ResultMsa::sequenceType(targets);
    // Borrowed from the IndexReader when both paths are equal; only a reader allocated below is
    // deleted at the end.
    DBReader<unsigned int> *queryReader = targetReader;
    int queryType = targetType;
    if (!sameDatabase) {
        queryReader = new DBReader<unsigned int>(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                                 DBReader<unsigned int>::LoadData);
        queryReader->open(DBReader<unsigned int>::OrderNatural);
        if (par.dbLoadMode != 2) {
            queryReader->readMmapedDataInMemory();
        }
        queryType = queryReader->getDbtype();
    }
    const size_t maxSeqLen = std::max(queryReader->getMaxSeqLen(), targetReader->getMaxSeqLen());
    const size_t maxSetSize = resultReader.maxCount('\n') + 1;

    int outputType;
    // Tested first because text mode applies to both commands, and a flat file carries no database
    // type whichever one wrote it.
    if (textMode) {
        outputType = Dbtype::Omit;
    } else if (filterResult) {
        // Passes the flag on when the source sequences were read through an index, so that a
        // reader of the filtered hits can tell which sequences their keys refer to.
        outputType = targetIsIndex && needSrc ? (Dbtype::Alignment | (DbtypeFlag::NeedSrc << 16)) : Dbtype::Alignment;
    } else {
        outputType =
            par.pseudoCntMode == 1 ? (Dbtype::Profile | (DbtypeFlag::ContextPseudoCounts << 16)) : Dbtype::Profile;
    }
    // Used for both the writer's slots and the thread team, which must agree because each thread
    // writes to the slot of its own number.
    const unsigned int workers = ParallelEntries::orderedSlots(par.threads, resultReader.getSize());
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), workers, textMode ? DBWriter::ModeFlat : par.compressed,
                    outputType);
    writer.open();

    ResultMsa::Shared shared(par, *targetReader, maxSeqLen, maxSetSize, queryType, targetType);
    SubstitutionMatrix &matrix = *shared.matrix;
    const ResultMsa::Setup &setup = shared.setup;
    ResultMsa::checkTypesAndPrintSizes(*queryReader, queryType, *targetReader, targetType);
    Debug::Progress progress(resultReader.getSize());
#pragma omp parallel num_threads(workers)
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        ResultMsa::Worker worker(setup);
        Sequence &query = worker.query;
        ResultMsa::Gatherer &gatherer = worker.gatherer;
        // Both stay null for filterresult, which computes no profile; deleting a null pointer at
        // the end does nothing.
        PSSMCalculator *calculator = nullptr;
        Masker *masker = nullptr;
        if (!filterResult) {
            calculator = new PSSMCalculator(&matrix, maxSeqLen, maxSetSize, par.pseudoCntMode, par.pca, par.pcb);
            masker = new Masker(matrix);
        }
        std::vector<float> work(maxSeqLen + 1);
        std::vector<char> lineBuffer;
        std::vector<Matcher::result_t> selfResults;
        std::string out;
        out.reserve(25 * (maxSeqLen + 1));
        ResultMsa::GatherOptions options;
        options.sameDatabase = sameDatabase;
        // Only the profile is limited by E-value; filterresult leaves the choice of hits to the
        // MSA filter.
        options.applyEvalue = !filterResult;
        options.evalueBelow = par.eProfile;
        // A null pointer means self matches are not collected, so the loop that prints them below
        // finds none.
        options.selfResults = filterResult && par.addSelfMatches ? &selfResults : nullptr;

        ParallelEntries::forEach(
            schedule, 10, 0, resultReader.getSize(), progress, [&](size_t id) {
                const unsigned int queryKey = resultReader.getDbKey(id);
                worker.mapQuery(*queryReader, queryKey, resultReader.getDataFileName(), thread);
                // out is only appended to from here on; without this the entry would start with
                // the text of the thread's previous query.
                out.clear();
                selfResults.clear();
                gatherer.gather(resultReader, id, query, *targetReader, thread,
                                options);
                // Written before the MSA is built, so these lines come first in the entry and the
                // filter cannot remove them.
                for (const Matcher::result_t &self : selfResults) {
                    appendResult(out, lineBuffer, self);
                }
                MultipleAlignment::MSAResult msa =
                    worker.aligner.computeMSA(&query, gatherer.members, gatherer.placed, true);
                // Counts rows with the query included. If the filter is skipped, all rows go into
                // the profile.
                size_t kept = msa.setSize;
                if (par.filterMsa != 0 || filterResult) {
                    kept = worker.filter.filter(msa, gatherer.results, static_cast<int>(100.0 * par.cov), qid, par.qsc,
                                                static_cast<int>(100.0 * par.maxSeqId), par.diff, par.filterMinEnable);
                }
                if (filterResult) {
                    // The query row has no result, so 4 kept rows mean results 0 to 2. Adding 1 to
                    // k instead of subtracting 1 from kept also avoids wrapping around when kept
                    // is 0.
                    for (size_t k = 0; k + 1 < kept; k++) {
                        appendResult(out, lineBuffer, gatherer.results[k]);
                    }
                } else {
                    const size_t length = static_cast<size_t>(query.length);
                    // The profile has one position per query residue, so a gap in row 0 would
                    // break that match between columns and residues. It ends the whole process,
                    // not just this query.
                    if (rowHasGap(msa.msaSequence[0], length)) {
                        Debug(Debug::ERROR)
                            << "Error in computePSSMFromMSA. First sequence of MSA is not allowed to contain gaps.\n";
                        EXIT(EXIT_FAILURE);
                    }
                    // Only the first kept rows are passed, which relies on the filter having moved
                    // the rows it keeps to the front.
                    PSSMCalculator::Profile profile = calculator->computePSSMFromMSA(
                        kept, length, const_cast<const char **>(msa.msaSequence), par.wg, 0.0f);
                    // The text form is written from the profile as computed; bias correction and
                    // masking apply only to the database form below.
                    if (textMode) {
                        out.append("Query profile of sequence ").append(std::to_string(queryKey)).append("\n");
                        calculator->profileToString(out, length);
                    } else {
                        // The correction changes profile.pssm in place, so it precedes masking,
                        // and toBuffer runs last to write the result of both steps.
                        if (par.compBiasCorr == 1) {
                            SubstitutionMatrix::calcGlobalAaBiasCorrection(&matrix, profile.pssm, work.data(), 20,
                                                                           static_cast<int>(length));
                        }
                        if (par.maskProfile == 1) {
                            masker->maskPssm(query, par.maskProb, profile);
                        }
                        profile.toBuffer(query, matrix, out);
                    }
                }
                writer.writeData(out.c_str(), out.size(), queryKey, thread, !textMode);
                // Released only after the profile and the hit lines have been written from it.
                MultipleAlignment::deleteMSA(&msa);
                gatherer.clear();
            });
        delete calculator;
        delete masker;
    }
    // Linked while the input is open: its headers must be those of the version read.
    // A profile database is placed with them as one set; beside a flat
    // file they are linked once it is written.
    if (!filterResult && !textMode) {
        writer.linkCompanions(par.db1.path, DBFiles::Companions);
    }
    if (textMode) {
        writer.close(true, true);
        // Only a profile stands for the query database's entries and gets its companion files;
        // filtered hits are left without them.
        if (!filterResult) {
            DBReader<unsigned int>::softlinkDb(par.db1.path, par.db4.path, DBFiles::Companions);
        }
    } else {
        writer.close(!filterResult, true);
    }
    resultReader.close();
    if (!sameDatabase) {
        queryReader->close();
        delete queryReader;
    }
    return EXIT_SUCCESS;
}

} // namespace

int result2profile(int argc, const char **argv, const Command &command) {
    return runResult2profile(argc, argv, command, false);
}

// Differs from result2profile in more than its output: hits are not cut by E-value, and the filter
// runs even when filterMsa is 0.
int filterresult(int argc, const char **argv, const Command &command) {
    return runResult2profile(argc, argv, command, true);
}
