#ifndef QUELMO_TARGET_MAPPER_H
#define QUELMO_TARGET_MAPPER_H
#include <climits>
#include <cstddef>
#include <vector>

#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Sequence.h"
#include "Util.h"

// Finds and maps the targets of the prefilter lines. Keys are looked up in a
// dense table when the keys are about as many as the entries (the reader's
// binary search per candidate showed in profiles); the table holds the
// reader's own answer for every key, so both give the same entry.
class TargetMapper {
  public:
    explicit TargetMapper(DBReader<unsigned int> *reader)
        : reader(reader), sequences(Dbtype::base(reader->getDbtype()) != Dbtype::Profile) {
        const size_t size = reader->getSize();
        const size_t keys = size == 0 ? 0 : (size_t)reader->getLastKey() + 1;
        if (size > 0 && keys <= 4 * size + 4096) {
            idOfKey.assign(keys, UINT_MAX);
            for (size_t id = 0; id < size; ++id) {
                const unsigned int key = reader->getDbKey(id);
                if (key < keys) {
                    idOfKey[key] = reader->getId(key);
                }
            }
        }
    }

    void map(Sequence &seq, unsigned int key, int thread) const {
        const size_t id = idOfKey.empty() ? reader->getId(key) : (key < idOfKey.size() ? idOfKey[key] : UINT_MAX);
        if (!sequences) {
            size_t length = 0;
            const char *data = reader->getCheckedSequence(id, thread, length);
            failIfMissing(data, key);
            seq.mapSequence(id, key, data, (unsigned int)length);
            return;
        }
        // The letter mapping stops at a NUL or newline, so an entry that does
        // not hold a sequence of its index length maps short: only then the
        // reader's check runs, and it reports the corrupt entry.
        const char *data = reader->getData(id, thread);
        failIfMissing(data, key);
        const size_t length = reader->getSeqLen(id);
        seq.mapSequence(id, key, data, (unsigned int)length);
        if ((size_t)seq.length != length || reader->getEntryLen(id) < 2) {
            size_t checked = 0;
            failIfMissing(reader->getCheckedSequence(id, thread, checked), key);
        }
    }

  private:
    static void failIfMissing(const char *data, unsigned int key) {
        if (data == nullptr) {
            Debug(Debug::ERROR)
                << "Sequence " << key
                << " is required in the prefiltering, but is not contained in the target sequence database!\n"
                   "Please check your database.\n";
            EXIT(EXIT_FAILURE);
        }
    }

    DBReader<unsigned int> *reader;
    bool sequences;
    std::vector<unsigned int> idOfKey;
};

#endif
