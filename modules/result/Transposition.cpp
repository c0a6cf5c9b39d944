// Key-range transposition of result lines.
#include "result/Transposition.h"

#include "AlignmentResult.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Itoa.h"
#include "ResultEntry.h"
#include "Util.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
inline int threadNumber() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

struct Line {
    const char *begin;    // first byte of the line
    const char *afterKey; // first byte after the first column
    const char *end;      // one past its line feed (or its last byte)
};

// Splits an entry into lines; onLine(line, key) for each, key being the
// first column, which must be a key (the corrupt-result error otherwise).
template <typename F> void forEachLine(const char *data, unsigned int entryKey, const char *dbName, F onLine) {
    while (*data != '\0') {
        const unsigned int key = AlignmentResultIO::parseTargetKey(data, entryKey, dbName);
        const char *p = data;
        while (*p >= '0' && *p <= '9') {
            ++p;
        }
        const char *end = p;
        while (*end != '\n' && *end != '\0') {
            ++end;
        }
        if (*end == '\n') {
            ++end;
        }
        onLine(Line{data, p, end}, key);
        data = end;
    }
}

// The keys that get an entry, sorted, and the slot of each: a table indexed
// by key when the keys are dense, else a binary search, so that memory grows
// with the number of keys and never with the largest one.
class KeySlots {
  public:
    explicit KeySlots(std::vector<unsigned int> sortedKeys) : keys(std::move(sortedKeys)) {
        if (!keys.empty() && keys.back() / 4 < keys.size()) {
            dense.assign(static_cast<size_t>(keys.back()) + 1, 0);
            for (size_t i = 0; i < keys.size(); ++i) {
                dense[keys[i]] = static_cast<uint32_t>(i);
            }
        }
    }
    size_t size() const { return keys.size(); }
    unsigned int key(size_t slot) const { return keys[slot]; }
    // The slot of a key that is one of the keys.
    size_t slot(unsigned int key) const {
        if (!dense.empty()) {
            return dense[key];
        }
        return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    }

  private:
    std::vector<unsigned int> keys;
    std::vector<uint32_t> dense;
};

void sortUnique(std::vector<unsigned int> &keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

size_t decimalLength(unsigned int v) {
    char buffer[16];
    return static_cast<size_t>(Itoa::u32toa_sse2(v, buffer) - buffer - 1);
}

// Leading decimal key of a regrouped line: the entry that held it.
unsigned int holdingKey(const char *line) {
    unsigned int key = 0;
    while (*line >= '0' && *line <= '9') {
        key = key * 10 + static_cast<unsigned int>(*line - '0');
        ++line;
    }
    return key;
}

struct HeldLine {
    unsigned int key;
    const char *begin;
    const char *end;
};

// The regrouped lines of one key in the order of the keys of the entries that
// held them (threads fill a key's lines in whatever order they get there; the
// lines of one entry stay in their order, being filled by one thread), into
// out; without prefixEntryKey the holding key and its separator are dropped.
// Returns false, leaving out alone, when [begin, end) already is the result.
bool orderHeldLines(const char *begin, const char *end, bool prefixEntryKey, std::vector<HeldLine> &lines,
                    std::string &out) {
    lines.clear();
    bool sorted = true;
    for (const char *line = begin; line < end;) {
        const char *next = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line))) + 1;
        lines.push_back(HeldLine{holdingKey(line), line, next});
        sorted = sorted && (lines.size() == 1 || lines[lines.size() - 2].key <= lines.back().key);
        line = next;
    }
    if (sorted && prefixEntryKey) {
        return false;
    }
    std::stable_sort(lines.begin(), lines.end(), [](const HeldLine &a, const HeldLine &b) { return a.key < b.key; });
    out.clear();
    for (const HeldLine &l : lines) {
        const char *from = l.begin;
        if (!prefixEntryKey) {
            while (*from >= '0' && *from <= '9') {
                ++from;
            }
            if (*from == '\t' || *from == ' ') {
                ++from;
            }
        }
        out.append(from, static_cast<size_t>(l.end - from));
    }
    return true;
}

[[noreturn]] void failKeyAbove(unsigned int key, unsigned int lastKey) {
    Debug(Debug::ERROR) << "A result line names key " << key << ", above the largest key " << lastKey
                        << " of the database it refers to.\n";
    EXIT(EXIT_FAILURE);
}

// Checks every line and collects the keys their first columns name, with
// the keys every run must see.
KeySlots collectKeys(DBReader<unsigned int> &input, const TranspositionSetup &setup) {
    const unsigned int threads = setup.threads;
    std::vector<std::vector<unsigned int>> found(threads);
#pragma omp parallel num_threads(threads)
    {
        std::vector<unsigned int> &local = found[static_cast<size_t>(threadNumber())];
        size_t compactAt = 1 << 20;
#pragma omp for schedule(dynamic, 100)
        for (size_t i = 0; i < input.getSize(); ++i) {
            const char *data =
                setup.checkRecords ? ResultEntry::read(input, i, threadNumber()) : input.getData(i, threadNumber());
            const unsigned int entryKey = input.getDbKey(i);
            forEachLine(data, entryKey, input.getDataFileName(), [&](const Line &line, unsigned int key) {
                if (key > setup.lastKey) {
                    failKeyAbove(key, setup.lastKey);
                }
                if (setup.checkLine) {
                    setup.checkLine(entryKey, line.begin);
                }
                local.push_back(key);
            });
            if (local.size() > compactAt) {
                sortUnique(local);
                compactAt = std::max(compactAt, 2 * local.size());
            }
        }
        sortUnique(local);
    }
    std::vector<unsigned int> keys(setup.extraKeys);
    for (std::vector<unsigned int> &local : found) {
        keys.insert(keys.end(), local.begin(), local.end());
        std::vector<unsigned int>().swap(local);
    }
    sortUnique(keys);
    return KeySlots(std::move(keys));
}
} // namespace

void transposeByFirstColumn(DBReader<unsigned int> &input, const TranspositionSetup &setup, const KeyWriter &writeKey) {
    const KeySlots slots = collectKeys(input, setup);
    const size_t keys = slots.size();
    const unsigned int threads = setup.threads;
    Debug(Debug::INFO) << "Computing offsets.\n";
    // count[S] bytes of the key in slot S, then start offsets, then write cursors.
    std::vector<std::atomic<uint64_t>> offsets(keys + 1);
    for (auto &o : offsets) {
        o.store(0, std::memory_order_relaxed);
    }
    // Bytes of one regrouped line as the buffer holds it: the key of the entry
    // that held it, then the line after its first column (the key orders the
    // lines and is dropped at the end without prefixEntryKey); a last line
    // without line feed gets one.
    auto lineSize = [](const Line &line, size_t entryKeyLength) -> uint64_t {
        return static_cast<size_t>(line.end - line.afterKey) + (line.end[-1] != '\n') + entryKeyLength;
    };
    {
        Debug::Progress progress(input.getSize());
#pragma omp parallel for schedule(dynamic, 100) num_threads(threads)
        for (size_t i = 0; i < input.getSize(); ++i) {
            progress.updateProgress();
            const size_t entryKeyLength = decimalLength(input.getDbKey(i));
            forEachLine(input.getData(i, threadNumber()), input.getDbKey(i), input.getDataFileName(),
                        [&](const Line &line, unsigned int key) {
                            offsets[slots.slot(key)].fetch_add(lineSize(line, entryKeyLength),
                                                               std::memory_order_relaxed);
                        });
        }
    }
    const size_t memory = Util::computeMemory(setup.splitMemoryLimit);
    const size_t table = 8 * (keys + 1);
    const uint64_t budget = memory > table ? memory - table : 0;
    // Ranges of consecutive slots: (last slot, byte size).
    std::vector<std::pair<size_t, uint64_t>> ranges;
    uint64_t accumulated = 0;
    for (size_t j = 0; j < keys; ++j) {
        const uint64_t c = offsets[j].load(std::memory_order_relaxed);
        if (accumulated + c > budget && j != 0) {
            ranges.emplace_back(j - 1, accumulated);
            accumulated = c;
        } else {
            accumulated += c;
        }
    }
    if (keys > 0) {
        ranges.emplace_back(keys - 1, accumulated);
    }
    // Counts to start offsets; offsets[keys] holds the total.
    uint64_t sum = 0;
    for (size_t j = 0; j <= keys; ++j) {
        const uint64_t c = offsets[j].load(std::memory_order_relaxed);
        offsets[j].store(sum, std::memory_order_relaxed);
        sum += c;
    }
    std::vector<uint64_t> starts(keys + 1);
    for (size_t j = 0; j <= keys; ++j) {
        starts[j] = offsets[j].load(std::memory_order_relaxed);
    }

    std::vector<std::pair<std::string, std::string>> parts;
    size_t first = 0;
    uint64_t base = 0;
    // No key at all still writes the (empty) output.
    if (ranges.empty()) {
        ranges.emplace_back(0, 0);
    }
    for (size_t r = 0; r < ranges.size(); ++r) {
        const size_t last = keys == 0 ? 0 : ranges[r].first;
        const size_t rangeEnd = keys == 0 ? 0 : last + 1;
        const uint64_t size = ranges[r].second;
        char *buffer = static_cast<char *>(malloc(size > 0 ? size : 1));
        Util::checkAllocation(buffer, "Cannot allocate tmpData memory");
        Debug(Debug::INFO) << "\nReading results.\n";
        {
            Debug::Progress progress(input.getSize());
#pragma omp parallel for schedule(dynamic, 10) num_threads(threads)
            for (size_t i = 0; i < input.getSize(); ++i) {
                progress.updateProgress();
                const unsigned int entryKey = input.getDbKey(i);
                char keyText[16];
                const size_t keyLength = static_cast<size_t>(Itoa::u32toa_sse2(entryKey, keyText) - keyText - 1);
                forEachLine(input.getData(i, threadNumber()), entryKey, input.getDataFileName(),
                            [&](const Line &line, unsigned int key) {
                                const size_t slot = slots.slot(key);
                                if (slot < first || slot >= rangeEnd) {
                                    return;
                                }
                                const uint64_t n = lineSize(line, keyLength);
                                char *to = buffer + (offsets[slot].fetch_add(n, std::memory_order_relaxed) - base);
                                const char *from = line.afterKey;
                                memcpy(to, keyText, keyLength);
                                to += keyLength;
                                const size_t copied = static_cast<size_t>(line.end - from);
                                memcpy(to, from, copied);
                                if (line.end[-1] != '\n') {
                                    to[copied] = '\n';
                                }
                            });
            }
        }
        for (size_t j = first; j < rangeEnd; ++j) {
            offsets[j].store(starts[j], std::memory_order_relaxed);
        }
        std::string data = setup.outData;
        std::string index = setup.outIndex;
        if (ranges.size() > 1) {
            data = setup.outData + "_" + std::to_string(r);
            index = data + ".index";
            parts.emplace_back(data, index);
        }
        Debug(Debug::INFO) << "\nOutput database: " << data << "\n";
        DBWriter writer(data.c_str(), index.c_str(), threads, static_cast<size_t>(setup.compressed), setup.dbtype);
        writer.open();
        {
            Debug::Progress progress(rangeEnd - first);
#pragma omp parallel num_threads(threads)
            {
                const unsigned int thread = static_cast<unsigned int>(threadNumber());
                std::vector<HeldLine> lines;
                std::string ordered;
#pragma omp for schedule(dynamic, 100)
                for (size_t k = first; k < rangeEnd; ++k) {
                    progress.updateProgress();
                    const char *begin = buffer + (starts[k] - base);
                    const char *end = buffer + (starts[k + 1] - base);
                    if (orderHeldLines(begin, end, setup.prefixEntryKey, lines, ordered)) {
                        begin = ordered.data();
                        end = begin + ordered.size();
                    }
                    writeKey(slots.key(k), begin, end, thread, writer);
                }
            }
        }
        Debug(Debug::INFO) << "\n";
        writer.close(ranges.size() > 1, true);
        base += size;
        free(buffer);
        first = rangeEnd;
    }
    if (parts.size() > 1) {
        DBWriter::mergeResults(setup.outData, setup.outIndex, parts, false);
    }
}
