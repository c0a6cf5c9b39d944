/*
 * Runs one loop over a profile database and writes a block of text for each profile through a
 * callback. The two entry points parse the options and describe the wanted output in an
 * OutputKind, and runWith does the work for both. There each thread maps a profile, lets the
 * callback append to its own buffer and passes the buffer to the shared writer. The callback runs
 * in several threads at once, so it must not change shared state without protection.
 */
#include "ProfileDump.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace ProfileDump {

void appendInt(std::string &out, long value) {
    char digits[24];
    size_t n = 0;
    const bool negative = value < 0;
    // The sign is removed in unsigned arithmetic, because negating the smallest long would
    // overflow.
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Digits come out lowest first and are written backwards below: -120 collects 0, 2, 1 and
    // gives "-120". The loop runs at least once, so 0 still prints a digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        out.push_back('-');
    }
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

namespace {
// Both entry points fill this struct by position, so reordering the fields means reordering their
// initialisers too.
struct OutputKind {
    bool flatFile;
    int dbtype;
    int compressed;
    bool merge;
    int chunk;
    bool linkCompanions;
};

int runWith(const Parameters &par, const OutputKind &kind, BlockWriter writeBlock) {
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    // A flat file lists the profiles in key order for any thread count.
    reader.open(kind.flatFile ? DBReader<unsigned int>::OrderNatural : DBReader<unsigned int>::OrderByOffset);
    const ParallelEntries::Schedule schedule =
        kind.flatFile ? ParallelEntries::Schedule::Static : ParallelEntries::Schedule::Dynamic;
    // The same argument carries either the flat-file mode or the compression setting, so a flat
    // file is never written with a compression setting.
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                    kind.flatFile ? DBWriter::ModeFlat : static_cast<size_t>(kind.compressed), kind.dbtype);
    writer.open();
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);

    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        // Mapping overwrites the sequence, so each thread needs its own, while the matrix is
        // shared.
        Sequence profile(par.maxSeqLen, Dbtype::Profile, &matrix, 0, false, par.compBiasCorr != 0);
        std::string out;
        out.reserve(kind.flatFile ? 10485760 : par.maxSeqLen + 1);
        ParallelEntries::forEach(schedule, static_cast<size_t>(kind.chunk), 0, reader.getSize(), progress,
                                 [&](size_t id) {
                                     const unsigned int key = reader.getDbKey(id);
                                     profile.mapSequence(id, key, reader.getData(id, thread),
                                                         static_cast<unsigned int>(reader.getSeqLen(id)));
                                     writeBlock(out, key, profile, matrix, kind.flatFile);
                                     writer.writeData(out.c_str(), out.size(), key, thread, !kind.flatFile);
                                     // The callback appends, so without this the next profile's
                                     // entry would start with the text of this one.
                                     out.clear();
                                 });
    }
    // Linked while the input is open: its headers must be those of the version read.
    if (kind.linkCompanions) {
        writer.linkCompanions(par.db1.path, DBFiles::Companions);
    }
    // The writer is closed before the reader, after the parallel region has ended and no thread
    // can still be writing.
    writer.close(kind.merge, true);
    reader.close();
    return EXIT_SUCCESS;
}
} // namespace

int run(int argc, const char **argv, const Command &command, BlockWriter writeBlock) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    const bool flatFile = !par.dbOutput;
    // The flat choice settles the type, compression and merging together. As a database, the
    // output is Generic, compressed only if the option equals 1, and closed without the merge
    // flag.
    const OutputKind kind = {flatFile,
                             flatFile ? Dbtype::Omit : Dbtype::Generic,
                             flatFile ? 0 : (par.compressed == 1 ? 1 : 0),
                             flatFile,
                             1000,
                             false};
    return runWith(par, kind, writeBlock);
}

int runSequences(int argc, const char **argv, const Command &command, BlockWriter writeBlock) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    // Sequence output is always a merged database with companions and uses chunks of 10 entries
    // instead of 1000.
    const OutputKind kind = {false, Dbtype::Aminoacid, par.compressed, true, 10, true};
    return runWith(par, kind, writeBlock);
}

} // namespace ProfileDump
