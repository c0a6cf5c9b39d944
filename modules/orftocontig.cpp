// orftocontig: the ORF header lines of an extracted ORF database as
// alignment lines, one per ORF under its key: the whole ORF (query 0..n-1)
// against its contig at the ORF's forward-strand positions. The multi-hit
// workflow keeps this as the ORF-to-contig map.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Matcher.h"
#include "Orf.h"
#include "Parameters.h"

#include <string>

int orftocontig(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    // Only contig lengths are needed: the index suffices.
    SequencePieces::Reader contigs =
        SequencePieces::openReader(par.db1.path, par.db1.indexPath, par.threads, DBReader<unsigned int>::LoadIndexOnly,
                                   DBReader<unsigned int>::OrderNatural);
    SequencePieces::Reader orfHeaders =
        SequencePieces::openReader(par.db2.headerPath, par.db2.headerIndexPath, par.threads,
                                   DBReader<unsigned int>::LoadData, DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                    SequencePieces::writerMode(par.compressed), Dbtype::Alignment);
    writer.open();
    Debug::Progress progress(orfHeaders->getSize());

#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        char line[256];
#pragma omp for schedule(dynamic, 100)
        for (size_t id = 0; id < orfHeaders->getSize(); ++id) {
            progress.updateProgress();
            const unsigned int orfKey = orfHeaders->getDbKey(id);
            const Matcher::result_t placed = Orf::getFromDatabase(id, *contigs, *orfHeaders, static_cast<int>(thread));
            const size_t length = Matcher::resultToBuffer(line, placed, true, true, false);
            writer.writeData(line, length, orfKey, thread);
        }
    }
    writer.close(false, true);
    orfHeaders->close();
    contigs->close();
    return EXIT_SUCCESS;
}
