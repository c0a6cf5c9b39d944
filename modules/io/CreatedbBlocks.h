// Parallel record parsing for createdb. The input is cut into blocks that end
// where a FASTA record starts ('>' at the start of a line), the blocks are
// parsed on worker threads, and the caller takes them back in input order, so
// keys, offsets and messages come out as from one scanner reading the whole
// input. Where a cut could fall inside a FASTQ quality or before the first
// record's text is settled, no cut is made: the rest of the input goes back to
// the ordinary scanner (KSeqWrapper::resume).
#ifndef QUELMO_CREATEDB_BLOCKS_H
#define QUELMO_CREATEDB_BLOCKS_H

#include "KSeqWrapper.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One parsed record; the texts are ranges of RecordBlock::text.
struct ParsedRecord {
    size_t header;         // name [+ ' ' + comment] + '\n' (only when headers are built)
    size_t headerLength;
    size_t nameLength;     // the name is the start of the header range
    size_t sequence;
    size_t sequenceLength;
    size_t accession;
    size_t accessionLength;
    size_t headerOffset;   // in the input, as the scanner gives them
    size_t sequenceOffset;
    size_t skippedBytes;
    int lineCount;
    bool hasNul;
};

struct RecordBlock {
    std::vector<char> raw;  // input bytes; released once parsed
    size_t offset = 0;      // of raw[0] in the input
    // The read after these bytes failed: reported once the block's records are done.
    std::string readError;
    // raw starts the rest of the input, which the ordinary scanner reads.
    bool serialTail = false;
    std::vector<char> text;
    std::vector<ParsedRecord> records;
    bool parsed = false;
};

// Fills blocks from a reader's raw bytes.
class BlockSplitter {
  public:
    BlockSplitter(KSeqWrapper &reader, size_t blockSize);
    // False when the input has no further bytes (and no error to report).
    bool next(RecordBlock &block);

  private:
    KSeqWrapper &reader;
    size_t blockSize;
    std::vector<char> carry;
    size_t offset = 0;
    bool first = true;
    bool ended = false;
    bool serial = false;
};

// Worker threads that parse submitted blocks.
class BlockParsers {
  public:
    BlockParsers(size_t workers, bool buildHeaders);
    ~BlockParsers();
    void submit(RecordBlock *block);
    void wait(RecordBlock *block);

  private:
    void run();

    bool buildHeaders;
    std::deque<RecordBlock *> queue;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::vector<std::thread> threads;
};

// Cuts the input on a reading thread, parses the blocks on the workers and
// hands them back in input order; at most `window` blocks are held at once.
// The reading thread never ends the process: a read error travels with its
// block.
class OrderedBlocks {
  public:
    OrderedBlocks(KSeqWrapper &reader, BlockParsers &parsers, size_t blockSize, size_t window);
    // Stops the reading thread and waits for the workers' blocks.
    ~OrderedBlocks();
    // The next block, parsed unless it is a serial tail (the reading thread
    // has ended then); nullptr at the end of the input.
    RecordBlock *next();
    // Drops the block next() gave.
    void pop();

  private:
    void run();
    void stop();

    BlockSplitter splitter;
    BlockParsers &parsers;
    const size_t window;
    std::deque<std::unique_ptr<RecordBlock>> blocks;
    bool finished = false;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread reading;
};

// Parses one block with the ordinary scanner (offsets shifted by the block's).
void parseBlock(RecordBlock &block, bool buildHeaders);

// Block size: QUELMO_CREATEDB_BLOCK_SIZE (bytes) when set, for tests that put
// record starts at block edges; else 1 MiB.
size_t createdbBlockSize();

#endif
