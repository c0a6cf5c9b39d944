// The k-mer index blocks of a precomputed index (<db>.idx), as the prefilter
// opens them: the input is a list of blocks (4-byte key, 4-byte length, the
// bytes; a cut record takes what is left), written as an index database.
// Opening the k-mer table and the residue store of split 0 either stops with
// the corrupt-index error or hands out lists that lie inside their blocks and
// name targets whose residues lie inside the residue block; never a crash.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "DBReader.h"
#include "Dbtype.h"
#include "FuzzSupport.h"
#include "IndexTable.h"
#include "PrefilteringIndexReader.h"
#include "SequenceLookup.h"

namespace {
std::string dataPath;
std::string indexPath;

typedef PrefilteringIndexReader PIR;

uint32_t u32At(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Keys are taken modulo 32 so that mutations hit the blocks the reader uses.
void writeIndexDatabase(const uint8_t *data, size_t size) {
    std::string blocks;
    std::string index;
    size_t pos = 0;
    while (pos + 8 <= size) {
        const unsigned int key = u32At(data + pos) % 32;
        size_t length = u32At(data + pos + 4);
        pos += 8;
        length = std::min(length, size - pos);
        index += std::to_string(key) + "\t" + std::to_string(blocks.size()) + "\t" + std::to_string(length + 1) + "\n";
        blocks.append(reinterpret_cast<const char *>(data + pos), length);
        blocks.push_back('\0');
        pos += length;
    }
    FuzzSupport::writeFile(dataPath, blocks.data(), blocks.size());
    FuzzSupport::writeFile(indexPath, index.data(), index.size());
}

struct Block {
    const char *start = nullptr;
    size_t length = 0;
    bool holds(const void *from, size_t bytes) const {
        const char *p = static_cast<const char *>(from);
        return start != nullptr && p >= start && bytes <= length && static_cast<size_t>(p - start) <= length - bytes;
    }
};

Block blockOf(DBReader<unsigned int> &reader, unsigned int key) {
    Block block;
    const size_t id = reader.getId(key);
    if (id != UINT_MAX) {
        block.start = reader.getDataUncompressed(id);
        block.length = reader.getEntryLen(id);
    }
    return block;
}

// Every list and every residue string the matcher would read; in place
// (mapped) they must lie inside their blocks, copied the sanitizer watches.
void walk(DBReader<unsigned int> &reader, const IndexTable &table, const SequenceLookup *lookup, bool mapped) {
    const Block entries = blockOf(reader, PIR::ENTRIES);
    const Block residues = blockOf(reader, PIR::SEQINDEXDATA);
    volatile unsigned char sink = 0;
    for (size_t kmer = 0; kmer < table.getTableSize(); ++kmer) {
        const std::pair<IndexEntryLocal *, size_t> list = table.getKmerList(kmer);
        if (mapped && list.second > 0 && !entries.holds(list.first, list.second * sizeof(IndexEntryLocal))) {
            __builtin_trap();
        }
        for (size_t i = 0; i < list.second; ++i) {
            const unsigned int target = list.first[i].targetId;
            if (target >= table.getSize()) {
                __builtin_trap();
            }
            if (lookup == nullptr) {
                continue;
            }
            if (target >= lookup->getSequenceCount()) {
                __builtin_trap();
            }
            const std::pair<const unsigned char *, const unsigned int> sequence = lookup->getSequence(target);
            if (mapped && sequence.second > 0 && !residues.holds(sequence.first, sequence.second)) {
                __builtin_trap();
            }
            for (unsigned int j = 0; j < sequence.second; ++j) {
                sink = sink ^ sequence.first[j];
            }
        }
    }
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    dataPath = FuzzSupport::scratchDir() + "/db.idx";
    indexPath = dataPath + ".index";
    const unsigned char indexType[4] = {Dbtype::Index, 0, 0, 0};
    FuzzSupport::writeFile(dataPath + ".dbtype", indexType, sizeof(indexType));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    writeIndexDatabase(data, size);
    // 1 copies the blocks, 2 uses them in place.
    for (int loadMode : {1, 2}) {
        DBReader<unsigned int> *reader = nullptr;
        IndexTable *table = nullptr;
        SequenceLookup *lookup = nullptr;
        try {
            reader =
                new DBReader<unsigned int>(dataPath.c_str(), indexPath.c_str(), 1, DBReader<unsigned int>::LoadData);
            reader->open(DBReader<unsigned int>::OrderNatural);
            lookup = PIR::getSequenceLookup(0, reader, loadMode);
            table = PIR::getIndexTable(0, reader, loadMode);
            walk(*reader, *table, lookup, loadMode != 1);
        } catch (const QuelmoExit &) {
        }
        delete table;
        delete lookup;
        if (reader != nullptr) {
            reader->close();
            delete reader;
        }
    }
    return 0;
}
