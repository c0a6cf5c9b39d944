// Block cutting and parallel parsing for createdb.
//
// Why a cut before "\n>" is safe: in FASTA text a '>' that starts a line
// always ends the record before it and starts the next, whatever the scanner
// was doing, so a scanner started at the '>' sees the same records as one
// that came from the left. Only two states break this: the quality lines of a
// FASTQ record (any byte may start them) and the text before the first
// record (the first '>' or '@' anywhere starts it). A FASTQ record starts
// with '@', so a block in which no '@' starts a line, and whose first record
// starts with '>', is cut; anything else goes to the ordinary scanner.
#include "io/CreatedbBlocks.h"

#include "Util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const size_t DEFAULT_BLOCK_SIZE = 1024 * 1024;
// A block grows to hold a long record up to this size (or four block sizes).
const size_t MAX_BLOCK_SIZE = 16 * 1024 * 1024;

// Index of the first '>' or '@'; the size when none.
size_t firstMarker(const std::vector<char> &data) {
    const void *gt = memchr(data.data(), '>', data.size());
    const void *at = memchr(data.data(), '@', data.size());
    size_t best = data.size();
    if (gt != nullptr) {
        best = static_cast<size_t>(static_cast<const char *>(gt) - data.data());
    }
    if (at != nullptr) {
        best = std::min(best, static_cast<size_t>(static_cast<const char *>(at) - data.data()));
    }
    return best;
}

// True when an '@' starts a line in data[from, size) (a line start at 0 counts).
bool recordCanStartWithAt(const std::vector<char> &data, size_t from) {
    const char *begin = data.data();
    const char *end = begin + data.size();
    const char *p = begin + from;
    while (p < end && (p = static_cast<const char *>(memchr(p, '@', static_cast<size_t>(end - p)))) != nullptr) {
        if (p == begin || p[-1] == '\n') {
            return true;
        }
        ++p;
    }
    return false;
}

// Index of the last '>' that follows a line feed, searched in (from, size);
// 0 when none.
size_t lastRecordStart(const std::vector<char> &data, size_t from) {
    const char *begin = data.data();
    size_t end = data.size();
    while (end > from + 1) {
        const void *hit = memrchr(begin + from + 1, '>', end - from - 1);
        if (hit == nullptr) {
            return 0;
        }
        const size_t p = static_cast<size_t>(static_cast<const char *>(hit) - begin);
        if (begin[p - 1] == '\n') {
            return p;
        }
        end = p;
    }
    return 0;
}

} // namespace

size_t createdbBlockSize() {
    const char *value = getenv("QUELMO_CREATEDB_BLOCK_SIZE");
    if (value != nullptr) {
        char *end = nullptr;
        const unsigned long long size = strtoull(value, &end, 10);
        if (end != value && *end == '\0' && size > 0) {
            return static_cast<size_t>(size);
        }
    }
    return DEFAULT_BLOCK_SIZE;
}

BlockSplitter::BlockSplitter(KSeqWrapper &reader, size_t blockSize) : reader(reader), blockSize(blockSize) {}

bool BlockSplitter::next(RecordBlock &block) {
    if (serial) {
        return false;
    }
    block.raw.swap(carry);
    carry.clear();
    block.offset = offset;
    size_t target = blockSize;
    size_t from = 0; // a cut must follow the first record's start
    size_t checked = 0;
    size_t searched = 0;
    size_t cut = 0;
    bool cuttable = true;
    while (true) {
        while (!ended && block.raw.size() < target) {
            const size_t old = block.raw.size();
            block.raw.resize(target);
            const size_t got = reader.readBytes(block.raw.data() + old, target - old, block.readError);
            block.raw.resize(old + got);
            if (got == 0) {
                ended = true;
            }
        }
        if (block.raw.empty()) {
            return !block.readError.empty();
        }
        if (first && checked == 0) {
            from = firstMarker(block.raw);
            if (from == block.raw.size() || block.raw[from] == '@') {
                cuttable = false;
                break;
            }
        }
        if (recordCanStartWithAt(block.raw, checked)) {
            cuttable = false;
            break;
        }
        checked = block.raw.size();
        if (ended && block.readError.empty()) {
            cut = block.raw.size();
            break;
        }
        // Only the bytes added since the last search can hold a later start.
        cut = lastRecordStart(block.raw, std::max(from, searched > 0 ? searched - 1 : 0));
        searched = block.raw.size();
        if (cut > 0 || ended) {
            // After a read error only the records before the last start are
            // complete, as when the scanner meets the error.
            break;
        }
        if (block.raw.size() >= std::max(MAX_BLOCK_SIZE, 4 * blockSize)) {
            // A record this long gains nothing from blocks and would be held
            // several times over: the scanner streams it.
            cuttable = false;
            break;
        }
        target += blockSize;
    }
    if (!cuttable) {
        block.serialTail = true;
        serial = true;
        return true;
    }
    if (!ended) {
        carry.assign(block.raw.begin() + static_cast<std::ptrdiff_t>(cut), block.raw.end());
    }
    block.raw.resize(cut);
    offset += cut;
    first = false;
    return true;
}

void parseBlock(RecordBlock &block, bool buildHeaders) {
    KSeqBuffer scanner(block.raw.data(), block.raw.size());
    std::vector<char> &text = block.text;
    text.reserve(block.raw.size() + block.raw.size() / 16);
    auto append = [&text](const char *bytes, size_t n) { text.insert(text.end(), bytes, bytes + n); };
    while (scanner.ReadEntry()) {
        const KSeqWrapper::KSeqEntry &e = scanner.entry;
        ParsedRecord r;
        r.header = text.size();
        r.nameLength = e.name.l;
        append(e.name.s, e.name.l);
        if (buildHeaders) {
            if (e.comment.l > 0) {
                text.push_back(' ');
                append(e.comment.s, e.comment.l);
            }
            text.push_back('\n');
        }
        r.headerLength = text.size() - r.header;
        r.sequence = text.size();
        r.sequenceLength = e.sequence.l;
        append(e.sequence.s, e.sequence.l);
        const std::string accession = Util::parseFastaHeader(e.name.s);
        r.accession = text.size();
        r.accessionLength = accession.size();
        append(accession.data(), accession.size());
        r.headerOffset = block.offset + e.headerOffset;
        r.sequenceOffset = block.offset + e.sequenceOffset;
        r.skippedBytes = e.skippedBytes;
        r.lineCount = e.lineCount;
        r.hasNul = memchr(e.sequence.s, '\0', e.sequence.l) != nullptr || memchr(e.name.s, '\0', e.name.l) != nullptr ||
                   memchr(e.comment.s, '\0', e.comment.l) != nullptr;
        block.records.push_back(r);
    }
    std::vector<char>().swap(block.raw);
}

BlockParsers::BlockParsers(size_t workers, bool buildHeaders) : buildHeaders(buildHeaders) {
    for (size_t i = 0; i < workers; i++) {
        threads.emplace_back([this]() { run(); });
    }
}

BlockParsers::~BlockParsers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    work.notify_all();
    for (std::thread &thread : threads) {
        thread.join();
    }
}

void BlockParsers::submit(RecordBlock *block) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(block);
    }
    work.notify_one();
}

void BlockParsers::wait(RecordBlock *block) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [block]() { return block->parsed; });
}

void BlockParsers::run() {
    while (true) {
        RecordBlock *block;
        {
            std::unique_lock<std::mutex> lock(mutex);
            work.wait(lock, [this]() { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            block = queue.front();
            queue.pop_front();
        }
        parseBlock(*block, buildHeaders);
        {
            std::lock_guard<std::mutex> lock(mutex);
            block->parsed = true;
        }
        done.notify_all();
    }
}

OrderedBlocks::OrderedBlocks(KSeqWrapper &reader, BlockParsers &parsers, size_t blockSize, size_t window)
    : splitter(reader, blockSize), parsers(parsers), window(window) {
    reading = std::thread([this]() { run(); });
}

OrderedBlocks::~OrderedBlocks() {
    stop();
    for (std::unique_ptr<RecordBlock> &block : blocks) {
        if (!block->serialTail) {
            parsers.wait(block.get());
        }
    }
}

void OrderedBlocks::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (reading.joinable()) {
        reading.join();
    }
}

void OrderedBlocks::run() {
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this]() { return stopping || blocks.size() < window; });
            if (stopping) {
                return;
            }
        }
        std::unique_ptr<RecordBlock> block(new RecordBlock());
        const bool got = splitter.next(*block);
        const bool last = !got || block->serialTail || !block->readError.empty();
        if (got && !block->serialTail) {
            parsers.submit(block.get());
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (got) {
                blocks.push_back(std::move(block));
            }
            finished = last;
        }
        changed.notify_all();
        if (last) {
            return;
        }
    }
}

RecordBlock *OrderedBlocks::next() {
    RecordBlock *block;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this]() { return finished || !blocks.empty(); });
        if (blocks.empty()) {
            return nullptr;
        }
        block = blocks.front().get();
    }
    if (block->serialTail) {
        // The source is the caller's from here on.
        reading.join();
    } else {
        parsers.wait(block);
    }
    return block;
}

void OrderedBlocks::pop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.pop_front();
    }
    changed.notify_all();
}
