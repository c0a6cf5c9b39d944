// filtertaxdb keeps the taxonomy result lines whose taxon passes a taxon
// filter; filtertaxseqdb keeps the entries of a sequence database whose own
// taxon passes, copied as stored or only re-indexed over the input's data.
#ifdef _OPENMP
#include <omp.h>
#endif

#include <cstring>

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Dbtype.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "StagedSet.h"
#include "TaxonomyExpression.h"
#include "TaxonomyLines.h"

namespace {
// Without OpenMP there is a single thread, so slot 0 is the one that reader and writer calls use.
unsigned int threadNumber() {
#ifdef _OPENMP
    return static_cast<unsigned int>(omp_get_thread_num());
#else
    return 0;
#endif
}
} // namespace

// Copies the passing lines of each result entry under the entry's own key. The lines are taken as
// taxonomy results, so no key-to-taxon mapping is opened here.
int filtertaxdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(par.db1.path);
    // Checked once up front, so a malformed filter stops before any output.
    { TaxonomyExpression check(par.taxonList, taxonomy); }

    DBReader<unsigned int> reader(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, reader.getDbtype());
    writer.open();

    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        const unsigned int thread = threadNumber();
        // Each thread parses its own filter, so no filter object is shared inside the loop. The
        // text was already parsed once above, before the output was opened.
        TaxonomyExpression filter(par.taxonList, taxonomy);
#pragma omp for schedule(dynamic, 10)
        for (size_t i = 0; i < reader.getSize(); i++) {
            progress.updateProgress();
            const char *data = ResultEntry::read(reader, i, thread);
            writer.writeStart(thread);
            for (const char *p = data; *p != '\0';) {
                const char *end = TaxonomyLines::nextLine(p);
                // The number at the start of a line is taken as its taxon: a line starting with
                // 9606 is tested as taxon 9606, and the other columns play no part.
                if (filter.passes(static_cast<int>(TaxonomyLines::leadingKey(p)))) {
                    // The length runs up to the start of the next line, so the line break is
                    // copied along and the kept lines stay separate.
                    writer.writeAdd(p, static_cast<size_t>(end - p), thread);
                }
                p = end;
            }
            // Reached even when no line passed: the entry is then written empty, and the output
            // keeps the keys of the input.
            writer.writeEnd(reader.getDbKey(i), thread);
        }
    }
    writer.close();
    reader.close();
    delete taxonomy;
    return EXIT_SUCCESS;
}

// Looks up each sequence key in the mapping, tests the taxon and then either copies the stored
// bytes or, in subdb mode 1, writes nothing but an index entry.
int filtertaxseqdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(par.db1.path);
    MappingReader *mapping = new MappingReader(par.db1.path, true);
    { TaxonomyExpression check(par.taxonList, taxonomy); }

    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    // Entries are copied in their stored form, so the writer below is opened with compression 0
    // and this flag goes into the type file instead. Letting the writer compress would pack
    // compressed entries twice.
    const bool compressed = reader.isCompressed();
    // The entries, their type file and the links to the input's headers and
    // companions replace an older output as one set (see createsubdb).
    const std::string &out = par.db2.path;
    StagedSet output(out, {"", "_h"}, StagedSet::databaseFiles());
    const std::string staged = output.staged();
    DBWriter writer(staged.c_str(), output.staged(".index").c_str(), par.threads, 0, Dbtype::Omit);
    writer.setOutputName(out);
    writer.open();

    uint64_t unmapped = 0;
    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        const unsigned int thread = threadNumber();
        TaxonomyExpression filter(par.taxonList, taxonomy);
        uint64_t localUnmapped = 0;
#pragma omp for schedule(dynamic, 10)
        for (size_t i = 0; i < reader.getSize(); i++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(i);
            // A key without a taxon yields 0. It is counted for the log but still goes through the
            // filter, which decides whether such entries are kept.
            const int taxon = static_cast<int>(mapping->lookup(key));
            localUnmapped += taxon == 0 ? 1 : 0;
            if (!filter.passes(taxon)) continue;
            const size_t length = reader.getEntryLen(i);
            if (par.subdbMode == 1) {
                // The offset is the one in the input's data, so this index is valid only together
                // with the links to the input's data files made below.
                writer.writeIndexEntry(key, reader.getOffset(i), length, thread);
                continue;
            }
            const char *stored = reader.getDataUncompressed(i);
            // Taken before the bytes are added, because the index entry needs the start of the
            // entry and not its end.
            const size_t start = writer.getOffset(thread);
            if (compressed) {
                unsigned int payload;
                // A compressed entry begins with its payload size. It is copied out with memcpy
                // because an entry may start at an unaligned address. A payload of 100 bytes gives
                // 105 bytes to copy: the 4 size bytes, the payload and one byte after it.
                memcpy(&payload, stored, sizeof(payload));
                writer.writeAdd(stored, static_cast<size_t>(payload) + 5, thread);
            } else {
                // The length counts the terminator: an entry of length 12 is written as 11 bytes
                // of data and one NUL.
                writer.writeAdd(stored, length - 1, thread);
                writer.writeAdd("", 1, thread);
            }
            // The index keeps the input's length. For a compressed entry this is not the number of
            // bytes just copied.
            writer.writeIndexEntry(key, start, length, thread);
        }
#pragma omp atomic
        unmapped += localUnmapped;
    }
    Debug(Debug::INFO) << "\n";
    if (unmapped > 0) {
        Debug(Debug::INFO) << unmapped << " entries have no taxon in " << par.db1.path << "_mapping (taxon 0)\n";
    }
    writer.close(true);
    if (par.subdbMode != 1) {
        // Written here because the writer was opened with Omit. In mode 1 the type file is a link
        // to the input's, as the data are.
        DBWriter::writeDbtypeFile(staged.c_str(), reader.getDbtype(), compressed);
        DBReader<unsigned int>::softlinkDb(par.db1.path, staged, DBFiles::Companions);
    } else {
        DBReader<unsigned int>::softlinkDb(par.db1.path, staged,
                                           DBFiles::DataFiles | DBFiles::DbtypeFile | DBFiles::Companions);
    }
    // Comes after the writer is closed and the type file and links exist, so the set is complete
    // when it replaces an older one.
    output.place();
    reader.close();
    delete mapping;
    delete taxonomy;
    return EXIT_SUCCESS;
}
