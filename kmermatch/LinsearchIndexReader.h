// The linear-search index <db>.linidx: a database of type 9 with fixed entry
// keys (those of the prefilter index) holding the version, the META words,
// the k-mer grid (KmerIndex), the seeding matrix, the spaced pattern, the
// k-mer selection settings, and copies of the sequence and header databases.
// These operations name, find and check an index and build its grid.
#ifndef QUELMO_LINSEARCH_INDEX_READER_H
#define QUELMO_LINSEARCH_INDEX_READER_H

#include <cstddef>
#include <string>
#include <vector>

#include "DBReader.h"
#include "DBWriter.h"
#include "KmerPosition.h"

class Parameters;

class LinsearchIndexReader {
  public:
    // Indexes of earlier builds may hold, under this key, the settings that
    // change which k-mers are selected beyond the META words (hash seed,
    // selection size, masking details), one "name=value" line each. New
    // indexes do not write it; when present it is still honoured.
    static const unsigned int KMERSELECTION = 17;

    static std::string indexName(const std::string &db) { return db + ".linidx"; }
    // The version entry exists and starts with the current version text.
    static bool checkIfIndexFile(DBReader<unsigned int> *reader);
    // db + ".linidx" when its type file exists and QUELMO_IGNORE_INDEX is unset.
    static std::string searchForIndex(const std::string &db);
    // Name of the first parameter the index was built with differently, or "".
    static std::string findIncompatibleParameter(DBReader<unsigned int> &reader, Parameters &par, int dbType);

    static std::string selectionSettings(const Parameters &par);
    // The stored selection settings ("" for an index without them).
    static std::string storedSelectionSettings(DBReader<unsigned int> &reader);
    // The value of one stored setting, or fallback when absent.
    static std::string storedSetting(DBReader<unsigned int> &reader, const std::string &name,
                                     const std::string &fallback);

    // Keeps the first record of every run of equal codes (the longest
    // sequence, then the smallest key and position); returns how many.
    template <int TYPE> static size_t pickCenterKmer(KmerPosition<short> *array, size_t n);
    // Keys 9 to 12 from one sorted, compacted array.
    template <int TYPE>
    static void writeIndex(DBWriter &writer, const KmerPosition<short> *array, size_t n, int alphabetSize,
                           int kmerSize);
    static void writeKmerIndexToDisk(const std::string &fileName, const KmerPosition<short> *array, size_t n);
    // Keys 9 to 12 from the split files of several hash ranges.
    template <int TYPE>
    static void mergeAndWriteIndex(DBWriter &writer, const std::vector<std::string> &fileNames, int alphabetSize,
                                   int kmerSize);
};

#endif
