// extractalignedregion: for every alignment line of a result database, the
// aligned stretch of the query (mode 1) or of the target (mode 2) as a
// sequence entry under the query's key. The output takes its type and its
// companion files from the database it cuts.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Matcher.h"
#include "Parameters.h"
#include "ResultEntry.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Writes positions min(start, end) .. max(start, end) of the sequence (a
// start above the end marks a reverse-strand hit; the forward-strand stretch
// is cut). Positions outside the sequence are reported and skipped.
void writeRegion(DBWriter &writer, const char *sequence, size_t length, int start, int end, unsigned int key,
                 unsigned int targetKey, unsigned int thread) {
    // Both ends are inclusive. A hit with start 90 and end 31 becomes 31 to 90, and 60 letters are
    // written.
    const int first = std::min(start, end);
    const int last = std::max(start, end);
    // The order of the two tests matters: once first is known not to be negative, last is not
    // negative either, so its cast to an unsigned type keeps the value. An empty sequence fails
    // the second test for any position.
    if (first < 0 || static_cast<size_t>(last) >= length) {
        Debug(Debug::WARNING) << "Alignment of " << key << " with " << targetKey << " at " << start << "-" << end
                              << " lies outside a sequence of length " << length << ", skipped\n";
        return;
    }
    SequencePieces::writeLine(writer, sequence + first, static_cast<size_t>(last - first + 1), key, thread);
}

} // namespace

int extractalignedregion(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    // When both paths are equal, one reader serves as query and target. targetReader then stays
    // empty, and the later steps that load or close the target have to respect that.
    const bool sameDb = par.db1.path == par.db2.path;
    SequencePieces::Reader query =
        SequencePieces::openReader(par.db1.path, par.db1.indexPath, par.threads, DBReader<unsigned int>::LoadData,
                                   DBReader<unsigned int>::OrderNatural);
    SequencePieces::Reader targetReader;
    if (!sameDb) {
        targetReader =
            SequencePieces::openReader(par.db2.path, par.db2.indexPath, par.threads, DBReader<unsigned int>::LoadData,
                                       DBReader<unsigned int>::OrderNatural);
    }
    // A reference to whichever reader holds the targets, so the loop needs no distinction. It owns
    // nothing: closing goes through query and targetReader.
    DBReader<unsigned int> &target = sameDb ? *query : *targetReader;
    if (par.dbLoadMode != 2) {
        query->readMmapedDataInMemory();
        if (!sameDb) {
            target.readMmapedDataInMemory();
        }
    }
    SequencePieces::Reader results =
        SequencePieces::openReader(par.db3.path, par.db3.indexPath, par.threads, DBReader<unsigned int>::LoadData,
                                   DBReader<unsigned int>::OrderByOffset);
    // Mode 1 cuts the query; any other value cuts the target. The choice also decides the output
    // type here and the source of the companion files at the end.
    const bool cutQuery = par.extractMode == 1;
    DBReader<unsigned int> &cut = cutQuery ? *query : target;
    // Cut stretches keep the alphabet of their source, so the output takes the type of that
    // database.
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), par.threads,
                    SequencePieces::writerMode(par.compressed), cut.getDbtype());
    writer.open();
    Debug::Progress progress(results->getSize());

#pragma omp parallel num_threads(par.threads)
    {
        // The thread number selects the buffers of readers and writer, so it is fetched once
        // inside the parallel block and passed to each call that reads or writes.
        const unsigned int thread = SequencePieces::currentThread();
        std::vector<Matcher::result_t> alignments;
        alignments.reserve(300);
#pragma omp for schedule(dynamic, 1000)
        for (size_t id = 0; id < results->getSize(); ++id) {
            progress.updateProgress();
            const unsigned int key = results->getDbKey(id);
            const char *querySequence = nullptr;
            size_t queryLength = 0;
            // The query is the same for the whole entry, so it is looked up once here and shared
            // by its hits. In target mode the lookup is skipped, and the query sequence is not
            // needed.
            if (cutQuery) {
                const size_t queryId = query->getId(key);
                // UINT_MAX is the id returned for a key that the database does not hold.
                if (queryId == UINT_MAX) {
                    Debug(Debug::ERROR) << "Missing extraction type!\n";
                    EXIT(EXIT_FAILURE);
                }
                querySequence = query->getData(queryId, static_cast<int>(thread));
                queryLength = query->getSeqLen(queryId);
            }
            // The vector keeps its capacity between entries, but must be emptied or the hits of
            // the previous query would be cut again under this key.
            alignments.clear();
            Matcher::readAlignmentResults(alignments, ResultEntry::read(*results, id, static_cast<int>(thread)));
            // One stretch is written per hit, under the query's key in both modes. A query with
            // three hits inside range gives three stretches with the same key, and an entry
            // without hits gives none.
            for (const Matcher::result_t &hit : alignments) {
                if (cutQuery) {
                    writeRegion(writer, querySequence, queryLength, hit.qStartPos, hit.qEndPos, key, hit.dbKey, thread);
                    continue;
                }
                // Unlike the query, the target changes with each hit, so id, data and length are
                // fetched inside the loop.
                const size_t targetId = target.getId(hit.dbKey);
                if (targetId == UINT_MAX) {
                    Debug(Debug::ERROR) << "Target " << hit.dbKey << " of query " << key << " is not in "
                                        << par.db2.path << "\n";
                    EXIT(EXIT_FAILURE);
                }
                writeRegion(writer, target.getData(targetId, static_cast<int>(thread)), target.getSeqLen(targetId),
                            hit.dbStartPos, hit.dbEndPos, key, hit.dbKey, thread);
            }
        }
    }
    // Linked while the input is open: its headers must be those of the version read.
    writer.linkCompanions(cutQuery ? par.db1.path : par.db2.path, DBFiles::Companions);
    writer.close(false, true);
    results->close();
    // Empty when query and target share a database; the shared reader is closed once, through
    // query.
    if (targetReader) {
        targetReader->close();
    }
    query->close();
    return EXIT_SUCCESS;
}
