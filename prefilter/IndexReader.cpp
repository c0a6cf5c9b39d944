// Opening of sequence, header and alignment data from an index or a plain
// database. A reader served from the index points into the index's mapping,
// so it is closed before the index.
#include "IndexReader.h"

#include <climits>

#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "PrefilteringIndexReader.h"

namespace {
// An index written with --index-subset 1 holds no headers; those of its
// database are the ones it left out. The headers of the indexed sequences
// are the database's own only when the index is of the database itself.
bool headersOfOwnDatabase(DBReader<unsigned int> *index, unsigned int kinds) {
    typedef PrefilteringIndexReader P;
    // If both header bits are set, the source headers decide which key is looked up.
    const unsigned int dataKey = (kinds & IndexReader::SOURCE_HEADER_DATA) ? P::HDR2DATA : P::HDR1DATA;
    // UINT_MAX means the key is absent; headers that are present are read from the index itself.
    if (index->getId(dataKey) != UINT_MAX) {
        return false;
    }
    // For source headers a missing entry is enough to use the database's own, while plain headers
    // also need the index to be of that very database.
    if (kinds & IndexReader::SOURCE_HEADER_DATA) {
        return true;
    }
    return P::indexesItsOwnDatabase(index);
}
} // namespace

// Tries the index first and opens a plain database only if that yields no reader. An index that
// cannot serve the request stays open beside the plain reader until destruction, while an outdated
// one is closed at once.
IndexReader::IndexReader(const std::string &name, int threads, unsigned int kinds, int preload, int dataMode,
                         const std::string &suffix)
    : sequenceReader(nullptr), index(nullptr), seqType(0) {
    std::string plainName = name;
    if (Dbtype::base(FileUtil::parseDbType(name.c_str())) == Dbtype::Index) {
        index =
            new DBReader<unsigned int>(name.c_str(), (name + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        index->open(DBReader<unsigned int>::OrderNatural);
        if (PrefilteringIndexReader::checkIfIndexFile(index)) {
            PrefilteringIndexReader::printSummary(index);
            seqType = PrefilteringIndexReader::getMetadata(index).seqType;
            const bool touchIndex = (preload & PRELOAD_INDEX) != 0;
            const bool touchData = (preload & PRELOAD_DATA) != 0;
            const bool includeData = (dataMode & DBReader<unsigned int>::LoadData) != 0;
            typedef PrefilteringIndexReader P;
            if (kinds & USER_ENTRY) {
                // The remaining bits are an entry key here, not kind flags, which is why this case
                // is tested first. With 0x80000000 | 20, entry 20 is opened as the index and entry
                // 21 as the data.
                const unsigned int n = kinds & ~USER_ENTRY;
                sequenceReader = P::openNewReader(index, n + 1, n, includeData, threads, touchIndex, touchData);
            } else if (kinds & SOURCE_SEQUENCE_DATA) {
                sequenceReader =
                    P::openNewReader(index, P::DBR2DATA, P::DBR2INDEX, includeData, threads, touchIndex, touchData);
            } else if (kinds & SEQUENCE_DATA) {
                sequenceReader =
                    P::openNewReader(index, P::DBR1DATA, P::DBR1INDEX, includeData, threads, touchIndex, touchData);
            } else if ((kinds & (SOURCE_HEADER_DATA | HEADER_DATA)) &&
                       headersOfOwnDatabase(index, kinds & (SOURCE_HEADER_DATA | HEADER_DATA))) {
                // Only the name changes; sequenceReader stays null, so control reaches the plain
                // opening below with the path of the database behind the index.
                plainName = P::dbPathWithoutIndex(name);
            } else if ((kinds & (SOURCE_HEADER_DATA | HEADER_DATA)) && index->getId(P::HDR1DATA) == UINT_MAX &&
                       index->getId(P::HDR2DATA) == UINT_MAX) {
                Debug(Debug::ERROR) << "Index " << name << " holds no headers of the sequences it indexes. "
                                    << "Recreate it without --index-subset 1\n";
                // Stopping here keeps the code below from opening a header database under the
                // index's name as a substitute.
                EXIT(EXIT_FAILURE);
            } else if (kinds & SOURCE_HEADER_DATA) {
                sequenceReader =
                    P::openNewHeaderReader(index, P::HDR2DATA, P::HDR2INDEX, threads, touchIndex, touchData);
            } else if (kinds & HEADER_DATA) {
                sequenceReader =
                    P::openNewHeaderReader(index, P::HDR1DATA, P::HDR1INDEX, threads, touchIndex, touchData);
            } else if (kinds & ALIGNMENT_DATA) {
                sequenceReader =
                    P::openNewReader(index, P::ALNDATA, P::ALNINDEX, includeData, threads, touchIndex, touchData);
            }
            // The name differs from the argument only if the header case above replaced it, so
            // this tells the two fallbacks apart.
            if (plainName != name) {
                Debug(Debug::INFO) << "Index holds no headers. Using those of " << plainName << "\n";
            } else if (sequenceReader == nullptr) {
                Debug(Debug::INFO) << "Index does not contain plain sequences. Using normal database instead.\n";
            }
            // Holds for a reader served from the index; the plain opening at the end overwrites it
            // with the type of the database it opens.
            seqType = Dbtype::Index;
            if (sequenceReader != nullptr) {
                return;
            }
        } else {
            Debug(Debug::WARNING) << "Outdated index version. Please recompute with 'createindex'!\n";
            index->close();
            delete index;
            // The null pointer keeps the destructor from closing and deleting the index a second
            // time.
            index = nullptr;
        }
    }
    std::string chosen = suffix;
    // A suffix given by the caller wins, and a user entry gets none. Otherwise the first matching
    // kind decides: "db" with HEADER_DATA opens "db_h".
    if ((kinds & USER_ENTRY) == 0 && chosen.empty()) {
        if (kinds & HEADER_DATA) {
            chosen = "_h";
        } else if (kinds & SOURCE_HEADER_DATA) {
            // Looks beside plainName because the header case may have moved it away from the index
            // path; the other kinds never change it and test name.
            chosen = FileUtil::fileExists((plainName + "_seq_h.dbtype").c_str()) ? "_seq_h" : "_h";
        } else if (kinds & SOURCE_SEQUENCE_DATA) {
            chosen = FileUtil::fileExists((name + "_seq.dbtype").c_str()) ? "_seq" : "";
        } else if (kinds & SEQUENCE_DATA) {
            chosen = "";
        } else if (kinds & ALIGNMENT_DATA) {
            // Clusters are preferred over alignments: "db_clu" is opened if its dbtype file
            // exists, else "db_aln" without a further check.
            chosen = FileUtil::fileExists((name + "_clu.dbtype").c_str()) ? "_clu" : "_aln";
        }
    }
    const std::string db = plainName + chosen;
    sequenceReader = new DBReader<unsigned int>(db.c_str(), (db + ".index").c_str(), threads, dataMode);
    sequenceReader->open(DBReader<unsigned int>::OrderNatural);
    if (preload & PRELOAD_DATA) {
        sequenceReader->readMmapedDataInMemory();
    }
    seqType = sequenceReader->getDbtype();
}

IndexReader::~IndexReader() {
    if (sequenceReader != nullptr) {
        sequenceReader->close();
        delete sequenceReader;
    }
    // Null for a plain database and for an outdated index that the constructor has already closed.
    if (index != nullptr) {
        index->close();
        delete index;
    }
}
