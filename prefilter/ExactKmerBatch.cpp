// Batched exact k-mer lookup: k-mer indices, occupancy ranks, list hints.
#include "ExactKmerBatch.h"

#include "Dbtype.h"
#include "IndexTable.h"
#include "Sequence.h"

ExactKmerBatch::ExactKmerBatch(const IndexTable *table) : table(table) {
    powers.resize(static_cast<size_t>(table->getKmerSize()));
    size_t power = 1;
    for (size_t &p : powers) {
        p = power;
        power *= static_cast<size_t>(table->getAlphabetSize());
    }
}

bool ExactKmerBatch::applies(const Sequence &query) {
    return (query.seqType & 0xFFFF) != Dbtype::Profile && query.spacedPatternSize != 0 && query.getXCode() != 0;
}

void ExactKmerBatch::lookUp(const Sequence &query, size_t from, size_t count) {
    const unsigned char *codes = query.codes + from;
    const unsigned char *pattern = query.kmerPatternPositions;
    const size_t k = powers.size();
    const unsigned char xCode = query.getXCode();
    // index[i] = sum over j of codes[i + pattern[j]] * A^j; ask for its
    // occupancy word.
    for (size_t i = 0; i < count; i++) {
        size_t idx = 0;
        bool hasX = false;
        for (size_t j = 0; j < k; j++) {
            const unsigned char c = codes[i + pattern[j]];
            hasX |= c == xCode;
            idx += c * powers[j];
        }
        index[i] = idx;
        rank[i] = hasX ? NO_LOOKUP : 0;
        if (!hasX) {
            table->prefetchOccupancy(idx);
        }
    }
    // rank[i] = the k-mer's rank among the non-empty lists; ask for its bounds.
    const uint32_t *starts = table->getListStarts();
    for (size_t i = 0; i < count; i++) {
        if (rank[i] == NO_LOOKUP) {
            continue;
        }
        if (table->isOccupied(index[i])) {
            rank[i] = table->occupiedBefore(index[i]);
            __builtin_prefetch(starts + rank[i]);
        } else {
            rank[i] = NO_LIST;
        }
    }
    // Ask for the list itself.
    const IndexEntryLocal *entries = table->getEntries();
    for (size_t i = 0; i < count; i++) {
        if (rank[i] < NO_LIST) {
            __builtin_prefetch(entries + starts[rank[i]]);
        }
    }
}
