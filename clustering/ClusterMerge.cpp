// The fold of cascaded clusterings (see ClusterMerge.h).
#include "ClusterMerge.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <omp.h>

#include "Debug.h"
#include "Itoa.h"
#include "ResultEntry.h"
#include "Util.h"

namespace {

unsigned int lineKey(const char *line) {
    char key[256];
    Util::parseKey(line, key);
    return static_cast<unsigned int>(std::strtoul(key, nullptr, 10));
}

// Gives null when no newline is left, but a pointer to the terminator after a final newline, so
// loops have to test for both.
const char *nextLine(const char *line) {
    const char *end = std::strchr(line, '\n');
    return end == nullptr ? nullptr : end + 1;
}

// "7\n9" and "7\n9\n" both count as two lines. parseStep sizes its member slots with this count
// and then walks the lines by the same rule, so the two must stay in step.
size_t countLines(const char *data) {
    size_t lines = 0;
    for (const char *line = data; line != nullptr && *line != '\0'; line = nextLine(line)) {
        lines++;
    }
    return lines;
}

} // namespace

// head and tail have one element per sequence, and NONE in head marks an empty list.
ClusterMerge::ClusterMerge(DBReader<unsigned int> &sequenceReader, int threads)
    : sequenceReader(sequenceReader), sequenceIds(sequenceReader), threads(threads),
      head(sequenceReader.getSize(), NONE), tail(sequenceReader.getSize(), NONE) {}

unsigned int ClusterMerge::localId(unsigned int key, const char *clusterDb) const {
    const unsigned int id = sequenceIds.getId(key);
    if (id == UINT_MAX) {
        Debug(Debug::ERROR) << "Key " << key << " of cluster database " << clusterDb
                            << " is not in the sequence database " << sequenceReader.getDataFileName() << "\n";
        EXIT(EXIT_FAILURE);
    }
    return id;
}

unsigned int ClusterMerge::repId(unsigned int id, DBReader<unsigned int> &clusters, size_t entry) const {
    return id != UINT_MAX ? id : localId(clusters.getDbKey(entry), clusters.getDataFileName());
}

// Counts the lines of every entry, sums the counts into start positions, then parses. Each entry
// thereby owns a separate range of members, which threads can fill without locks.
void ClusterMerge::parseStep(DBReader<unsigned int> &clusters, std::vector<unsigned int> &reps,
                             std::vector<size_t> &offsets, std::vector<unsigned int> *members) {
    const char *name = clusters.getDataFileName();
    const size_t entries = clusters.getSize();
    offsets.assign(entries + 1, 0);
    reps.resize(entries);
#pragma omp parallel for schedule(dynamic, 100) num_threads(threads)
    for (size_t i = 0; i < entries; i++) {
        // Stored one place further on so that the sum below yields starts: counts 2, 0, 3 become
        // offsets 0, 2, 2, 5.
        offsets[i + 1] = countLines(ResultEntry::read(clusters, i, omp_get_thread_num()));
        // checked where it is used: an empty first-step entry needs no id
        reps[i] = sequenceIds.getId(clusters.getDbKey(i));
    }
    for (size_t i = 0; i < entries; i++) {
        offsets[i + 1] += offsets[i];
    }
    // Line numbers serve as 32-bit list nodes and NONE is reserved as the end mark, so the total
    // must stay below it.
    if (offsets[entries] >= NONE) {
        Debug(Debug::ERROR) << "Too many lines in cluster database " << clusters.getDataFileName() << "\n";
        EXIT(EXIT_FAILURE);
    }
    members->resize(offsets[entries]);
    Debug::Progress progress(entries);
#pragma omp parallel for schedule(dynamic, 100) num_threads(threads)
    for (size_t i = 0; i < entries; i++) {
        progress.updateProgress();
        size_t node = offsets[i];
        for (const char *line = clusters.getData(i, omp_get_thread_num()); line != nullptr && *line != '\0';
             line = nextLine(line)) {
            (*members)[node++] = localId(lineKey(line), name);
        }
    }
}

// Must run before addLaterStep. It makes one node per line, with the member's id in value and the
// link in next; later steps only relink these nodes.
void ClusterMerge::addFirstStep(DBReader<unsigned int> &clusters) {
    std::vector<unsigned int> reps;
    std::vector<size_t> offsets;
    parseStep(clusters, reps, offsets, &value);
    const size_t entries = reps.size();
    next.resize(value.size());
#pragma omp parallel for schedule(static) num_threads(threads)
    for (size_t node = 0; node < next.size(); node++) {
        // All nodes are first chained in one run, which is then cut at each entry's last line:
        // entries of 2 and 3 lines give 1, NONE, 3, 4, NONE.
        next[node] = static_cast<uint32_t>(node + 1);
    }
    // linking the entries' node chains to their representatives is constant
    // time per entry and runs on one thread, so two entries of one key (a
    // damaged database) cannot race
    for (size_t i = 0; i < entries; i++) {
        // An entry without lines has no last node; offsets[i + 1] - 1 would name a node of an
        // earlier entry or wrap below zero.
        if (offsets[i + 1] == offsets[i]) {
            continue;
        }
        const uint32_t first = static_cast<uint32_t>(offsets[i]);
        const uint32_t last = static_cast<uint32_t>(offsets[i + 1] - 1);
        next[last] = NONE;
        const unsigned int r = repId(reps[i], clusters, i);
        if (head[r] == NONE) {
            head[r] = first;
        } else {
            next[tail[r]] = first;
        }
        tail[r] = last;
    }
}

// The members stay in a local vector because these lines only name the lists to move; they add no
// nodes.
void ClusterMerge::addLaterStep(DBReader<unsigned int> &clusters) {
    std::vector<unsigned int> reps;
    std::vector<size_t> offsets;
    std::vector<unsigned int> members;
    parseStep(clusters, reps, offsets, &members);
    const size_t entries = reps.size();
    for (size_t i = 0; i < entries; i++) {
        const unsigned int r = repId(reps[i], clusters, i);
        for (size_t k = offsets[i]; k < offsets[i + 1]; k++) {
            const unsigned int m = members[k];
            // Moving a list onto itself would close it into a ring and then clear it. An empty
            // list was either moved by an earlier line or never filled.
            if (m == r || head[m] == NONE) {
                continue;
            }
            if (head[r] == NONE) {
                head[r] = head[m];
            } else {
                // If r holds nodes 0, 1 and m holds 5, 6, then next[1] becomes 5 and the tail of r
                // becomes 6.
                next[tail[r]] = head[m];
            }
            tail[r] = tail[m];
            // Clearing m keeps write from giving it an entry and makes a later line that names it
            // again a no-op.
            head[m] = NONE;
            tail[m] = NONE;
        }
    }
}

// Call after the last step. The lists are only read here, so the threads can walk them without
// locks.
void ClusterMerge::write(DBWriter &writer) {
    const size_t n = sequenceReader.getSize();
    Debug::Progress progress(n);
#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        std::string buffer;
        buffer.reserve(1048576);
        char number[16];
#pragma omp for schedule(dynamic, 100)
        for (size_t id = 0; id < n; id++) {
            progress.updateProgress();
            if (head[id] == NONE) {
                continue;
            }
            buffer.clear();
            for (uint32_t node = head[id]; node != NONE; node = next[node]) {
                char *end = Itoa::u32toa_sse2(sequenceReader.getDbKey(value[node]), number);
                // The returned end lies one past the terminator, so a 4-digit key gives a
                // difference of 5 and 4 characters are appended.
                buffer.append(number, end - number - 1);
                buffer.push_back('\n');
            }
            writer.writeData(buffer.data(), buffer.size(), sequenceReader.getDbKey(id), thread);
        }
    }
}
