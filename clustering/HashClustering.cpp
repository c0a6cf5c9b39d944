// Hash pass, sort, group table and comparison pass of hash clustering.
#include "HashClustering.h"

#include <algorithm>
#include <string>
#include <vector>

#include <omp.h>

#include "Debug.h"
#include "Itoa.h"
#include "ParallelSort.h"
#include "Sequence.h"
#include "SequenceHashing.h"
#include "Util.h"

namespace {

// Finds equal-length near-duplicates by hashing and writes an alignment entry for each sequence.
// One parallel pass fills an array of hash and id pairs, a sort brings equal hashes together, and
// a serial scan records where each group starts. A second parallel pass hands whole groups to
// threads, so the flags telling which members are already linked stay private to one thread. A
// shared hash only nominates a pair; the count of equal letters decides.
struct HashPair {
    uint64_t hash;
    unsigned int id;
};

// The returned pointer lies one past the terminating zero, hence the minus 1: for 42 the distance
// is 3 and two characters are appended. Ten digits, the longest 32-bit value, fit in the buffer
// with their terminator.
void appendNumber(std::string &out, unsigned int value) {
    char number[16];
    char *end = Itoa::u32toa_sse2(value, number);
    out.append(number, end - number - 1);
}

// key, 255, identity, e-value 0, then both sequences' start, end and length
void appendLine(std::string &out, unsigned int key, const char *identity, unsigned int length) {
    appendNumber(out, key);
    out.append("\t255\t");
    out.append(identity);
    out.append("\t0\t0\t");
    // Ends are zero-based and inclusive: length 150 gives start 0, end 149, length 150. One length
    // serves both sequences because only equally long ones are linked.
    appendNumber(out, length - 1);
    out.push_back('\t');
    appendNumber(out, length);
    out.append("\t0\t");
    appendNumber(out, length - 1);
    out.push_back('\t');
    appendNumber(out, length);
    out.push_back('\n');
}

} // namespace

void hashClustering(DBReader<unsigned int> &reader, DBWriter &writer, const BaseMatrix *reducedMatrix, size_t maxSeqLen,
                    float minSeqId, int threads) {
    const size_t n = reader.getSize();
    if (n == 0) {
        // nothing to hash: an empty result (the group table needs one sequence)
        Debug(Debug::INFO) << "Found 0 unique hashes\n";
        return;
    }
    Debug(Debug::INFO) << "Hashing sequences...\n";
    std::vector<HashPair> pairs(n + 1);
    pairs[n] = {4294967295ull, 0};
    Debug::Progress progress(n);
#pragma omp parallel num_threads(threads)
    {
        const int thread = omp_get_thread_num();
        // One Sequence per thread, since mapSequence refills its codes for each input. Left null,
        // it also selects the nucleotide hash in the loop below.
        Sequence *seq = nullptr;
        if (reducedMatrix != nullptr) {
            seq = new Sequence(maxSeqLen, reader.getDbtype(), reducedMatrix, 0, false, false);
        }
#pragma omp for schedule(dynamic, 100)
        for (size_t id = 0; id < n; id++) {
            progress.updateProgress();
            const char *data = reader.getData(id, thread);
            const size_t length = reader.getSeqLen(id);
            uint64_t hash = 0;
            if (length > 0) {
                if (seq != nullptr) {
                    seq->mapSequence(id, reader.getDbKey(id), data, static_cast<unsigned int>(length));
                    hash = SequenceHashing::codeHash(seq->codes, static_cast<size_t>(seq->length));
                } else {
                    hash = SequenceHashing::nucleotideHash(data, length);
                }
            }
            // Each iteration writes only its own slot, so the threads need no lock.
            pairs[id] = {hash, static_cast<unsigned int>(id)};
        }
        delete seq;
    }
    // The tie break on id makes the order total. Members of a group therefore stand in ascending
    // id, whatever the thread count, and this decides who links whom.
    ParallelSort::sort(pairs.begin(), pairs.begin() + n, [](const HashPair &a, const HashPair &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.id < b.id;
    });
    // Group g spans groupStarts[g] up to, but not including, groupStarts[g + 1]. Sorted hashes 5,
    // 5, 9 give starts 0, 2 and the closing 3, hence two groups.
    std::vector<size_t> groupStarts;
    groupStarts.push_back(0);
    for (size_t i = 1; i < n; i++) {
        if (pairs[i].hash != pairs[i - 1].hash) {
            groupStarts.push_back(i);
        }
    }
    groupStarts.push_back(n);
    const size_t groups = groupStarts.size() - 1;
    Debug(Debug::INFO) << "Found " << groups << " unique hashes\n";

#pragma omp parallel num_threads(threads)
    {
        const int thread = omp_get_thread_num();
        std::vector<unsigned int> ids;
        std::vector<char> linked;
        ids.reserve(300);
        linked.reserve(300);
        std::string buffer;
        buffer.reserve(1024);
        char identity[16];
#pragma omp for schedule(dynamic, 10)
        for (size_t g = 0; g < groups; g++) {
            progress.updateProgress();
            ids.clear();
            for (size_t i = groupStarts[g]; i < groupStarts[g + 1]; i++) {
                ids.push_back(pairs[i].id);
            }
            linked.assign(ids.size(), 0);
            for (size_t k = 0; k < ids.size(); k++) {
                const unsigned int length = static_cast<unsigned int>(reader.getSeqLen(ids[k]));
                buffer.clear();
                // The line to itself comes first and is written for linked members too, so each
                // sequence gets an entry.
                appendLine(buffer, reader.getDbKey(ids[k]), "1.00", length);
                if (!linked[k]) {
                    const char *a = reader.getData(ids[k], thread);
                    // Starting at 0 adds no links to earlier members: one that is still unlinked
                    // and equally long was already compared with k and fell short, or k would be
                    // linked now.
                    for (size_t j = 0; j < ids.size(); j++) {
                        // Different lengths can share a hash, and countEqual reads the same number
                        // of bytes from both sequences.
                        if (j == k || linked[j] || reader.getSeqLen(ids[j]) != length) {
                            continue;
                        }
                        const char *b = reader.getData(ids[j], thread);
                        const size_t equal = SequenceHashing::countEqual(a, b, length);
                        // With a threshold of 0.99 and length 200, 198 equal letters pass and 197
                        // (0.985) do not.
                        const float seqId = static_cast<float>(equal) / static_cast<float>(length);
                        if (seqId >= minSeqId) {
                            Util::fastSeqIdToBuffer(seqId, identity);
                            appendLine(buffer, reader.getDbKey(ids[j]), identity, length);
                            // From here on j neither links others nor is linked a second time.
                            linked[j] = 1;
                        }
                    }
                }
                writer.writeData(buffer.data(), buffer.size(), reader.getDbKey(ids[k]), thread);
            }
        }
    }
}
