// Writer of the precomputed index <db>.idx. Thread slot 0 holds the small
// entries and the score lists, slot 1 the database copies, slot 2 + s the
// k-mer data of split s; every entry is page aligned for in-place mapping.
#include <cstring>
#include <vector>

#include "Application.h"
#include "BaseMatrix.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "ExtendedSubstitutionMatrix.h"
#include "IndexBuilder.h"
#include "IndexEntryWriter.h"
#include "PrefilteringIndexReader.h"
#include "Sequence.h"

using IndexEntryWriter::writeAlias;
using IndexEntryWriter::writeDatabase;
using IndexEntryWriter::writeEntry;

namespace {
// Stores both arrays as one entry, scores first and indices directly after. getScoreMatrix finds
// the indices by computing the size of the score part, so nothing may be put between the two.
void writeScoreMatrix(DBWriter &writer, const ScoreMatrix &m, unsigned int key, const char *name) {
    const size_t cells = m.elementSize * m.rowSize;
    Debug(Debug::INFO) << "Write " << name << " (" << key << ")\n";
    writer.writeStart(0);
    writer.writeAdd(reinterpret_cast<const char *>(m.score), cells * sizeof(short), 0);
    writer.writeAdd(reinterpret_cast<const char *>(m.index), cells * sizeof(unsigned int), 0);
    writer.writeEnd(key, 0);
    // Pads the slot after the entry so that whatever is written next to slot 0 begins on a page
    // boundary.
    writer.alignToPageSize(0);
}
} // namespace

// Header, alignment and second sequence readers may be nullptr, and the entries are then aliased
// or left out. dbr1 and seedMatrix are required. The small entries and database copies come first,
// then the score lists, then one block of k-mer and residue data for each split.
void PrefilteringIndexReader::createIndexFile(const std::string &outDb, DBReader<unsigned int> *dbr1,
                                              DBReader<unsigned int> *dbr2, DBReader<unsigned int> *hdbr1,
                                              DBReader<unsigned int> *hdbr2, DBReader<unsigned int> *alndbr,
                                              BaseMatrix *seedMatrix, int maxSeqLen, bool spacedKmer,
                                              const std::string &spacedKmerPattern, bool compBiasCorrection,
                                              int alphabetSize, int kmerSize, int maskMode, int maskLowerCase,
                                              float maskProb, int maskNrepeats, int kmerThr, int targetSearchMode,
                                              int splits, int indexSubset) {
    // Bit 2 of the subset drops the k-mer tables and score lists. The residue store is still
    // built, as a single split.
    const bool noKmers = (indexSubset & 2) != 0;
    unsigned int threads = 1;
    if (noKmers) {
        splits = 1;
    } else if (splits >= 2) {
        // One slot for each split plus the two shared ones: 4 splits give 6 slots, with split data
        // in 2 to 5. An unsplit index puts everything in slot 0.
        threads = static_cast<unsigned int>(splits) + 2;
    }
    const unsigned int copyThread = threads > 1 ? 1 : 0;
    DBWriter writer(outDb.c_str(), (outDb + ".index").c_str(), threads, 0, Dbtype::Index);
    writer.open();

    const std::string version = QUELMO_CURRENT_INDEX_VERSION;
    writeEntry(writer, VERSION, "VERSION", version.c_str(), version.size(), 0);

    // Written as raw memory and copied back by getMetadata, so field order and width are part of
    // the file format.
    IndexMeta meta;
    meta.maxSeqLength = maxSeqLen;
    meta.kmerSize = kmerSize;
    meta.compBiasCorr = compBiasCorrection ? 1 : 0;
    meta.alphabetSize = alphabetSize;
    // Only whether masking was on is recorded, not which mode was used.
    meta.masked = maskMode > 0 ? 1 : 0;
    meta.spaced = spacedKmer ? 1 : 0;
    meta.kmerScore = kmerThr;
    meta.seqType = dbr1->getDbtype();
    // Without a separate source database the indexed one is its own source, in line with the alias
    // written below.
    meta.srcSeqType = dbr2 != nullptr ? dbr2->getDbtype() : dbr1->getDbtype();
    meta.headers1 = hdbr1 != nullptr ? 1 : 0;
    meta.headers2 = hdbr2 != nullptr ? 1 : 0;
    // Set after noKmers may have forced splits to 1, so checkSplit accepts just the splits that
    // the loop below goes through.
    meta.splits = splits;
    writeEntry(writer, META, "META", &meta, sizeof(meta), 0);

    // The size and the buffer must come from the same name and text. The buffer belongs to this
    // function and is released with free once written.
    const size_t matrixSize = BaseMatrix::memorySize(seedMatrix->matrixName, seedMatrix->matrixText);
    char *serializedMatrix = BaseMatrix::serialize(seedMatrix->matrixName, seedMatrix->matrixText);
    writeEntry(writer, SCOREMATRIXNAME, "SCOREMATRIXNAME", serializedMatrix, matrixSize, 0);
    free(serializedMatrix);
    // With no pattern the entry is left out, and getSpacedPattern then returns an empty string.
    if (!spacedKmerPattern.empty()) {
        writeEntry(writer, SPACEDPATTERN, "SPACEDPATTERN", spacedKmerPattern.c_str(), spacedKmerPattern.size(), 0);
    }
    const std::string generator = ::version;
    writeEntry(writer, GENERATOR, "GENERATOR", generator.c_str(), generator.size(), 0);

    // The returned offsets are kept because an alias needs to know where this copy was placed.
    const std::pair<size_t, size_t> db1Offsets =
        writeDatabase(writer, dbr1, DBR1INDEX, "DBR1INDEX", DBR1DATA, "DBR1DATA", copyThread);
    if (dbr2 != nullptr) {
        writeDatabase(writer, dbr2, DBR2INDEX, "DBR2INDEX", DBR2DATA, "DBR2DATA", copyThread);
    } else {
        // Lets readers open the DBR2 keys in either case without storing the data twice. The
        // shared offset is also what indexesItsOwnDatabase tests for.
        writeAlias(writer, dbr1, db1Offsets, DBR2INDEX, DBR2DATA, copyThread);
    }
    if (hdbr1 != nullptr) {
        const std::pair<size_t, size_t> h1 =
            writeDatabase(writer, hdbr1, HDR1INDEX, "HDR1INDEX", HDR1DATA, "HDR1DATA", copyThread);
        if (hdbr2 == nullptr) {
            // With a single header database the second pair of keys leads to the first copy,
            // although meta.headers2 stays 0.
            writeAlias(writer, hdbr1, h1, HDR2INDEX, HDR2DATA, copyThread);
        }
    }
    if (hdbr2 != nullptr) {
        writeDatabase(writer, hdbr2, HDR2INDEX, "HDR2INDEX", HDR2DATA, "HDR2DATA", copyThread);
    }
    if (alndbr != nullptr) {
        writeDatabase(writer, alndbr, ALNINDEX, "ALNINDEX", ALNDATA, "ALNDATA", copyThread);
    }

    const int dbType = Dbtype::base(dbr1->getDbtype());
    Sequence seq(static_cast<size_t>(maxSeqLen), dbr1->getDbtype(), seedMatrix, static_cast<unsigned int>(kmerSize),
                 spacedKmer, compBiasCorrection, true, spacedKmerPattern);
    // Has to match the choice in getIndexTable, which recomputes the table size from the metadata.
    const int tableAlphabet =
        (dbType == Dbtype::Aminoacid || dbType == Dbtype::Nucleotide) ? alphabetSize - 1 : alphabetSize;

    // Left in their default state when the block below is skipped. They are still passed to
    // fillDatabase, and the null score pointers tell the cleanup that there is nothing to free.
    ScoreMatrix three, two;
    if (!noKmers && dbType != Dbtype::Profile) {
        const int full = seedMatrix->alphabetSize;
        // Lowered for the two calculations so that the score lists leave out the last letter,
        // giving 20^3 rows for 21 letters, as getScoreMatrix expects. It must be restored before
        // fillDatabase uses the same matrix.
        seedMatrix->alphabetSize = full - 1;
        three = ExtendedSubstitutionMatrix::calcScoreMatrix(*seedMatrix, 3);
        two = ExtendedSubstitutionMatrix::calcScoreMatrix(*seedMatrix, 2);
        seedMatrix->alphabetSize = full;
        writeScoreMatrix(writer, three, SCOREMATRIX3MER, "SCOREMATRIX3MER");
        writeScoreMatrix(writer, two, SCOREMATRIX2MER, "SCOREMATRIX2MER");
    }

    for (int s = 0; s < splits; s++) {
        size_t from = 0, count = 0;
        dbr1->decomposeDomainByAminoAcid(static_cast<size_t>(s), static_cast<size_t>(splits), &from, &count);
        // An empty split leaves no entries behind, which getSequenceLookup reports as nullptr. The
        // split numbers of the others do not shift.
        if (count == 0) {
            continue;
        }
        const unsigned int thread = threads > 1 ? static_cast<unsigned int>(2 + s) : 0;
        // For split 3 the slot is 5 and ENTRIES gets key 3009. The highest constant is 25, so the
        // ranges of two splits cannot overlap.
        const unsigned int base = static_cast<unsigned int>(s) * 1000;
        IndexTable *table = noKmers ? nullptr : new IndexTable(tableAlphabet, kmerSize, false);
        SequenceLookup *lookup = nullptr;
        // The range is half open, from up to but not including from + count. The lookup is created
        // inside and handed back through the pointer, and table is nullptr when no k-mers are
        // wanted.
        IndexBuilder::fillDatabase(table, &lookup, *seedMatrix, three, two, &seq, dbr1, from, from + count, kmerThr,
                                   maskMode != 0, maskLowerCase != 0, maskProb, maskNrepeats, targetSearchMode);
        if (lookup == nullptr) {
            Debug(Debug::ERROR) << "Invalid mask mode. No sequence lookup created!\n";
            EXIT(EXIT_FAILURE);
        }
        if (table != nullptr) {
            table->printStatistics(seedMatrix->codeToLetter);
            writeEntry(writer, base + ENTRIES, "ENTRIES", table->getEntries(),
                       table->getTableEntriesNum() * sizeof(IndexEntryLocal), thread);
            // One offset more than there are k-mers, so that the last list has an end.
            // checkIndexTable requires that final value to equal ENTRIESNUM.
            writeEntry(writer, base + ENTRIESOFFSETS, "ENTRIESOFFSETS", table->getOffsets(),
                       (table->getTableSize() + 1) * sizeof(size_t), thread);
            // Read before the arrays are released. Releasing them here frees the largest k-mer
            // data before the residue store is written.
            const size_t entriesNum = table->getTableEntriesNum();
            table->releaseArrays();
            writeEntry(writer, base + ENTRIESNUM, "ENTRIESNUM", &entriesNum, sizeof(size_t), thread);
        }
        const size_t seqCount = lookup->getSequenceCount();
        const size_t dataSize = lookup->getDataSize();
        writeEntry(writer, base + SEQCOUNT, "SEQCOUNT", &seqCount, sizeof(size_t), thread);
        writeEntry(writer, base + SEQINDEXDATASIZE, "SEQINDEXDATASIZE", &dataSize, sizeof(size_t), thread);
        // Three sequences need four offsets, 32 bytes with 64-bit sizes. getSequenceLookup refuses
        // a shorter block.
        writeEntry(writer, base + SEQINDEXSEQOFFSET, "SEQINDEXSEQOFFSET", lookup->getOffsets(),
                   (seqCount + 1) * sizeof(size_t), thread);
        // The block is one byte longer than the recorded SEQINDEXDATASIZE, which readers accept
        // because they require only that the size fits in the block.
        writeEntry(writer, base + SEQINDEXDATA, "SEQINDEXDATA", lookup->getData(), dataSize + 1, thread);
        delete lookup;
        // Deleting nullptr does nothing, so the case without k-mers needs no test here.
        delete table;
    }
    // Freed only after the loop, as every split is filled with the same two matrices.
    if (three.score != nullptr) ExtendedSubstitutionMatrix::freeScoreMatrix(three);
    if (two.score != nullptr) ExtendedSubstitutionMatrix::freeScoreMatrix(two);
    writer.close(false, true);
}
