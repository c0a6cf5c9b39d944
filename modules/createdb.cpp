// createdb: the entry point of sequence data. Reads FASTA/FASTQ files (plain,
// gzip, bzip2 or standard input), or one database whose entries are whole
// FASTA/FASTQ texts, and writes the sequence database, its header database,
// the .source list and, by default, the .lookup.
//
// Copy mode stores headers and residues in new data files; link mode writes
// only index lines into the unchanged input and links the data files to it
// (single-line, uncompressed files on disk only; anything else falls back to
// copy mode). With more than one thread the input is parsed in blocks on
// worker threads and stored in input order, giving the same files as one
// thread. Records are streamed in bounded blocks and the lookup is assembled
// from per-group part files, so memory stays flat for any input size.
//
// Completion marker: both .dbtype files are written last. The database is
// built under its staging name and replaces an older one of its name only
// when complete; a run that fails (no records, an invalid record, an
// unwritable source list) removes what it wrote, and the older database
// stays as it was.
#include "io/CreatedbBlocks.h"
#include "io/CreatedbFiles.h"

#include "Command.h"
#include "DBReader.h"
#include "DBReplace.h"
#include "ReplaceMarker.h"
#include "DBWriter.h"
#include "OutputLock.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "KSeqWrapper.h"
#include "Parameters.h"
#include "SequenceTypeGuess.h"
#include "Util.h"

#include <omp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const size_t SHUFFLE_GROUPS = 32;
const size_t GROUP_BUFFER_SIZE = 512 * 1024;
const size_t MAX_STORERS = 4;

struct Settings {
    std::vector<std::string> inputs;
    std::string name;
    std::string headerName;
    // The output as the user named it (name is its staging name).
    std::string finalName;
    int dbtype = -1; // -1: detect
    bool linkMode = false;
    bool shuffle = true;
    bool compressed = false;
    bool writeLookup = true;
    bool dbInput = false;
    unsigned int idOffset = 0;
    size_t threads = 1;
};

// Everything one pass writes; closed and dropped on a recompute or failure.
struct Outputs {
    std::unique_ptr<DBWriter> headers;
    std::unique_ptr<DBWriter> sequences;
    std::unique_ptr<LookupParts> lookup;
    FILE *source = NULL;
    std::string sourcePath;

    void open(const Settings &s, size_t groups) {
        sourcePath = s.name + ".source";
        source = fopen(sourcePath.c_str(), "w");
        if (source == NULL) {
            Debug(Debug::ERROR) << "Cannot open " << sourcePath << " for writing: " << strerror(errno) << "\n";
            EXIT(EXIT_FAILURE);
        }
        const size_t mode = s.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain;
        const std::string headerIndex = s.headerName + ".index";
        const std::string sequenceIndex = s.name + ".index";
        // Type files are written by hand at the very end (see closeAll).
        headers.reset(new DBWriter(s.headerName.c_str(), headerIndex.c_str(), static_cast<unsigned int>(groups), mode,
                                   Dbtype::Omit));
        // Each of the 32 groups has its own streams: small buffers keep the
        // memory flat, a single stream gets the writer's default.
        const size_t bufferSize = groups > 1 ? GROUP_BUFFER_SIZE : SIZE_MAX;
        // Storing runs on one thread; the kernel writes go to helper
        // threads so that both proceed at once.
        if (!s.linkMode) {
            headers->enableBackgroundWrites();
        }
        headers->setOutputName(s.finalName + "_h");
        headers->open(bufferSize);
        sequences.reset(
            new DBWriter(s.name.c_str(), sequenceIndex.c_str(), static_cast<unsigned int>(groups), mode, Dbtype::Omit));
        if (!s.linkMode) {
            sequences->enableBackgroundWrites();
        }
        sequences->setOutputName(s.finalName);
        sequences->open(bufferSize);
        if (s.writeLookup) {
            lookup.reset(new LookupParts(s.name + ".lookup", groups));
            lookup->open();
        }
    }

    void closeSource() {
        if (source != NULL) {
            int res = fclose(source);
            source = NULL;
            if (res != 0) {
                const int error = errno;
                Debug(Debug::ERROR) << "Cannot close file " << sourcePath << ": " << strerror(error) << "\n";
                EXIT(EXIT_FAILURE);
            }
        }
    }

    void closeWriters(bool merge) {
        if (headers) {
            headers->close(merge, false);
            headers.reset();
        }
        if (sequences) {
            sequences->close(merge, false);
            sequences.reset();
        }
    }

    // Drops this pass: files are overwritten by the next pass under the same names.
    void drop() {
        closeWriters(false);
        if (lookup) {
            lookup->discard();
            lookup.reset();
        }
        closeSource();
    }
};

Outputs *activeOutputs = NULL;
const Settings *activeSettings = NULL;

// Ends a failed run without leaving anything that looks finished.
[[noreturn]] void failRun() {
    if (activeOutputs != NULL && activeSettings != NULL) {
        if (activeOutputs->source != NULL) {
            fclose(activeOutputs->source);
            activeOutputs->source = NULL;
        }
        activeOutputs->closeWriters(false);
        if (activeOutputs->lookup) {
            activeOutputs->lookup->discard();
        }
        removeUnfinishedDb(activeSettings->name);
        removeUnfinishedDb(activeSettings->headerName);
    }
    EXIT(EXIT_FAILURE);
}

// Removes a partial output by plain unlinks. Runs from an exit handler, so it
// must not end the process itself: errors are ignored.
void unlinkPartialDb(const std::string &name) {
    // .index_tmp: an index being renumbered when the run failed.
    const char *suffixes[] = {"", ".index", ".dbtype", ".lookup", ".source", ".index_tmp"};
    for (const char *suffix : suffixes) {
        unlink((name + suffix).c_str());
    }
    struct stat st;
    for (size_t k = 0;; ++k) {
        const std::string data = name + "." + SSTR(k);
        const std::string index = name + ".index." + SSTR(k);
        const std::string lookupPart = name + ".lookup_tmp_" + SSTR(k);
        const bool any =
            lstat(data.c_str(), &st) == 0 || lstat(index.c_str(), &st) == 0 || lstat(lookupPart.c_str(), &st) == 0;
        if (!any) {
            break;
        }
        unlink(data.c_str());
        unlink(index.c_str());
        unlink(lookupPart.c_str());
    }
}

// A fatal error deeper down (the sequence reader ends the process on a read
// error or a truncated gzip stream) never returns to this module: remove what
// the unfinished run wrote on the way out.
void removeUnfinishedOutputsAtExit() {
    if (activeSettings != NULL) {
        unlinkPartialDb(activeSettings->name);
        unlinkPartialDb(activeSettings->headerName);
    }
}

enum class PassResult { Done, Recompute };

bool isRegularFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A workflow that links its input unless told otherwise (easy-cluster, with
// LINK_INPUT_BY_DEFAULT set) falls back to a copy without a word: the user
// asked for neither, and the database is the same. Asked for, link mode
// warns of the fall-back.
bool linkAskedFor() {
    const char *byDefault = getenv("LINK_INPUT_BY_DEFAULT");
    return byDefault == nullptr || byDefault[0] == '\0';
}

// The fall-back from link mode to copy mode, with its reason: a warning
// when link mode was asked for, nothing otherwise.
void warnCopyMode(const std::string &reason) {
    if (linkAskedFor()) {
        Debug(Debug::WARNING) << reason << "Continue with --createdb-mode 0\n";
    }
}

// Link mode needs the input to end in a line feed, so that the entry of the
// last record (its line plus one byte) stays inside the file.
// The line end the input file ends in: none, LF, or CR LF.
enum class FileEnd { Other, LineFeed, CarriageReturnLineFeed };

FileEnd lineEndAtFileEnd(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == NULL) {
        Debug(Debug::ERROR) << "Cannot open file " << path << "\n";
        failRun();
    }
    if (fseek(file, -1, SEEK_END) != 0) {
        Debug(Debug::ERROR) << "Cannot seek at the end of file " << path << "\n";
        fclose(file);
        failRun();
    }
    int last = fgetc(file);
    if (last == EOF) {
        Debug(Debug::ERROR) << "Error reading from " << path << "\n";
        fclose(file);
        failRun();
    }
    int before = EOF;
    if (last == '\n' && fseek(file, -2, SEEK_END) == 0) {
        before = fgetc(file);
    }
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Error closing " << path << ": " << strerror(error) << "\n";
        failRun();
    }
    if (last != '\n') {
        return FileEnd::Other;
    }
    return before == '\r' ? FileEnd::CarriageReturnLineFeed : FileEnd::LineFeed;
}

struct PassState {
    size_t records = 0;
    size_t withoutIdentifier = 0;
    SequenceTypeGuess sampler;
};

// One record as the scanner gave it, with the texts createdb stores.
struct RecordView {
    const char *name;
    size_t nameLength;
    const char *header; // copy mode: the header entry without its NUL
    size_t headerLength;
    const char *sequence;
    size_t sequenceLength;
    size_t headerOffset;
    size_t sequenceOffset;
    size_t skippedBytes;
    int lineCount;
    bool hasNul;
};

// Checks and stores the records of one pass. Checks (messages, keys, type
// sampling) run in input order on one thread; storing may be shared by
// threads that each own whole groups, so every group's files get their
// entries in input order.
class RecordSink {
  public:
    RecordSink(const Settings &s, Outputs &out, PassState &state, size_t groups)
        : s(s), out(out), state(state), groups(groups) {}

    void startInput(size_t input, size_t offsetBase) {
        this->input = input;
        this->offsetBase = offsetBase;
        recordsInInput = 0;
    }
    size_t recordsOfInput() const { return recordsInInput; }
    size_t recordsSoFar() const { return state.records; }
    unsigned int keyOf(size_t record) const { return static_cast<unsigned int>(record + s.idOffset); }
    size_t groupCount() const { return groups; }

    // False when link mode cannot take the record.
    bool add(const RecordView &r, const std::string &accession) {
        const unsigned int key = keyOf(state.records);
        if (!check(r, accession.empty())) {
            return false;
        }
        store(r, accession.data(), accession.size(), key);
        return true;
    }

    // Everything of a record but storing it; counts it. False when link mode
    // cannot take the record.
    bool check(const RecordView &r, bool noAccession) {
        const size_t j = recordsInInput;
        progress.updateProgress();
        if (r.nameLength == 0) {
            Debug(Debug::ERROR) << "Fasta entry " << j << " is invalid\n";
            failRun();
        }
        if (r.skippedBytes > 0) {
            Debug(Debug::WARNING) << r.skippedBytes << " bytes before the first header of " << s.inputs[input]
                                  << " are not part of any record and were ignored\n";
        }
        // A NUL ends every entry of a database: inside a record it would
        // make readers disagree on its length.
        if (r.hasNul) {
            Debug(Debug::ERROR) << "Fasta entry " << j << " (" << std::string(r.name, strnlen(r.name, r.nameLength))
                                << ") of " << s.inputs[input] << " holds a NUL byte\n";
            failRun();
        }
        // The identifier is taken from the first word alone, which is the name.
        if (!s.linkMode && noAccession) {
            Debug(Debug::WARNING) << "Cannot extract identifier from entry " << j << "\n";
        }
        state.withoutIdentifier += noAccession ? 1 : 0;
        if (s.dbtype < 0) {
            state.sampler.add(r.sequence, r.sequenceLength);
        }
        if (s.linkMode && r.lineCount != 1) {
            warnCopyMode(r.lineCount == 0 ? "Fasta entry " + SSTR(j) + " has no newline character\n"
                                          : "Multiline fasta can not be combined with --createdb-mode 1\n");
            return false;
        }
        state.records++;
        recordsInInput++;
        return true;
    }

    // Writes the record's lookup line and entries into its group.
    void store(const RecordView &r, const char *accession, size_t accessionLength, unsigned int key) {
        const size_t group = key % groups;
        if (out.lookup) {
            out.lookup->add(group, key, accession, accessionLength, input);
        }
        const unsigned int slot = static_cast<unsigned int>(group);
        if (s.linkMode) {
            out.headers->writeIndexEntry(key, offsetBase + r.headerOffset, r.sequenceOffset - r.headerOffset + 1, 0);
            out.sequences->writeIndexEntry(key, offsetBase + r.sequenceOffset, r.sequenceLength + 2, 0);
        } else {
            out.headers->writeData(r.header, r.headerLength, key, slot);
            out.sequences->writeStart(slot);
            out.sequences->writeAdd(r.sequence, r.sequenceLength, slot);
            out.sequences->writeAdd("\n", 1, slot);
            out.sequences->writeEnd(key, slot);
        }
    }

  private:
    const Settings &s;
    Outputs &out;
    PassState &state;
    const size_t groups;
    Debug::Progress progress;
    size_t input = 0;
    size_t offsetBase = 0;
    size_t recordsInInput = 0;
};

// The ordinary scanner, record by record; offsets count from `base`.
bool readSerially(KSeqWrapper &reader, RecordSink &sink, bool linkMode, size_t base) {
    std::string header;
    header.reserve(1024);
    while (reader.ReadEntry()) {
        const KSeqWrapper::KSeqEntry &e = reader.entry;
        if (!linkMode) {
            header.assign(e.name.s, e.name.l);
            if (e.comment.l > 0) {
                header.push_back(' ');
                header.append(e.comment.s, e.comment.l);
            }
            header.push_back('\n');
        }
        RecordView r;
        r.name = e.name.s;
        r.nameLength = e.name.l;
        r.header = header.data();
        r.headerLength = header.size();
        r.sequence = e.sequence.s;
        r.sequenceLength = e.sequence.l;
        r.headerOffset = base + e.headerOffset;
        r.sequenceOffset = base + e.sequenceOffset;
        r.skippedBytes = e.skippedBytes;
        r.lineCount = e.lineCount;
        r.hasNul = memchr(e.sequence.s, '\0', e.sequence.l) != NULL || memchr(e.name.s, '\0', e.name.l) != NULL ||
                   memchr(e.comment.s, '\0', e.comment.l) != NULL;
        if (!sink.add(r, Util::parseFastaHeader(e.name.s))) {
            return false;
        }
    }
    return true;
}

RecordView viewOf(const RecordBlock &block, const ParsedRecord &p) {
    const char *text = block.text.data();
    RecordView r;
    r.name = text + p.header;
    r.nameLength = p.nameLength;
    r.header = text + p.header;
    r.headerLength = p.headerLength;
    r.sequence = text + p.sequence;
    r.sequenceLength = p.sequenceLength;
    r.headerOffset = p.headerOffset;
    r.sequenceOffset = p.sequenceOffset;
    r.skippedBytes = p.skippedBytes;
    r.lineCount = p.lineCount;
    r.hasNul = p.hasNul;
    return r;
}

// Checks a parsed block's records in order, then stores them, on several
// threads when there are several groups. False when link mode cannot take
// a record.
bool storeBlock(const RecordBlock &block, RecordSink &sink, size_t threads) {
    const size_t groups = sink.groupCount();
    const size_t firstRecord = sink.recordsSoFar();
    if (groups == 1) {
        // The one lookup part warns while it is written: keep its messages
        // between those of the checks.
        std::string accession;
        for (const ParsedRecord &p : block.records) {
            accession.assign(block.text.data() + p.accession, p.accessionLength);
            if (!sink.add(viewOf(block, p), accession)) {
                return false;
            }
        }
        return true;
    }
    for (const ParsedRecord &p : block.records) {
        if (!sink.check(viewOf(block, p), p.accessionLength == 0)) {
            return false;
        }
    }
    // More threads than four only contend for the writer's per-slot counters.
    const size_t storers = std::min(std::min(threads, groups), MAX_STORERS);
    const char *text = block.text.data();
#pragma omp parallel num_threads(static_cast<int>(storers))
    {
        const size_t t = static_cast<size_t>(omp_get_thread_num());
        for (size_t k = 0; k < block.records.size(); k++) {
            const unsigned int key = sink.keyOf(firstRecord + k);
            // Each thread owns a run of neighbouring groups: the writer keeps
            // the counters of neighbouring slots side by side in memory.
            if ((key % groups) * storers / groups != t) {
                continue;
            }
            const ParsedRecord &p = block.records[k];
            sink.store(viewOf(block, p), text + p.accession, p.accessionLength, key);
        }
    }
    return true;
}

// Blocks of the input cut by a reading thread and parsed ahead on the worker
// threads, checked and stored in input order from this thread; a read error
// is reported after the records before it, as the scanner would.
bool readInBlocks(KSeqWrapper &reader, RecordSink &sink, BlockParsers &parsers, bool linkMode, size_t threads) {
    OrderedBlocks blocks(reader, parsers, createdbBlockSize(), threads + 1);
    RecordBlock *block;
    while ((block = blocks.next()) != nullptr) {
        if (block->serialTail) {
            reader.resume(block->raw.data(), block->raw.size(), block->readError, sink.recordsOfInput());
            const size_t base = block->offset;
            blocks.pop();
            return readSerially(reader, sink, linkMode, base);
        }
        if (!storeBlock(*block, sink, threads)) {
            return false;
        }
        if (!block->readError.empty()) {
            reader.failRead(block->readError);
        }
        blocks.pop();
    }
    return true;
}

PassResult runPass(Settings &s, Outputs &out, PassState &state, DBReader<unsigned int> *inputDb) {
    const size_t groups = s.shuffle ? SHUFFLE_GROUPS : 1;
    out.open(s, groups);
    RecordSink sink(s, out, state, groups);
    std::unique_ptr<BlockParsers> parsers;
    if (s.threads > 1) {
        // The storing thread is one of them.
        parsers.reset(new BlockParsers(s.threads - 1, !s.linkMode));
    }

    const size_t inputCount = s.dbInput ? inputDb->getSize() : s.inputs.size();
    size_t offsetBase = 0;
    for (size_t i = 0; i < inputCount; i++) {
        std::string sourceName;
        std::unique_ptr<KSeqWrapper> reader;
        if (s.dbInput) {
            const unsigned int key = inputDb->getDbKey(i);
            sourceName = inputDb->getLookupEntryName(inputDb->getLookupIdByKey(key));
            const size_t length = inputDb->getEntryLen(i);
            reader.reset(new KSeqBuffer(inputDb->getData(i, 0), length == 0 ? 0 : length - 1,
                                        sourceName + " (entry " + SSTR(key) + " of " + s.inputs[0] + ")"));
        } else {
            sourceName = FileUtil::baseName(s.inputs[i]);
        }
        std::string sourceLine = SSTR(i) + "\t" + sourceName + "\n";
        if (fwrite(sourceLine.data(), 1, sourceLine.size(), out.source) != sourceLine.size()) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot write to source file " << out.sourcePath << ": " << strerror(error) << "\n";
            failRun();
        }
        if (!s.dbInput) {
            reader.reset(KSeqFactory(s.inputs[i].c_str()));
        }

        if (s.linkMode) {
            if (reader->type != KSeqWrapper::KSEQ_FILE) {
                warnCopyMode("Only uncompressed fasta files can be used with --createdb-mode 1\n");
                return PassResult::Recompute;
            }
            const FileEnd end = lineEndAtFileEnd(s.inputs[i]);
            if (end == FileEnd::Other) {
                warnCopyMode("Last byte of " + s.inputs[i] +
                             " is not a newline character, --createdb-mode 1 needs one\n");
                return PassResult::Recompute;
            }
            // A linked entry holds the line as the file does: with Windows
            // line ends every header and name would keep its CR, which copy
            // mode drops.
            if (end == FileEnd::CarriageReturnLineFeed) {
                warnCopyMode(s.inputs[i] +
                             " has Windows line ends (CR LF), --createdb-mode 1 needs line feeds alone\n");
                return PassResult::Recompute;
            }
        }

        sink.startInput(i, offsetBase);
        // An entry of an input database that fits one block is not worth a
        // reading thread.
        const bool inBlocks = parsers && !(s.dbInput && inputDb->getEntryLen(i) <= createdbBlockSize());
        const bool complete = inBlocks ? readInBlocks(*reader, sink, *parsers, s.linkMode, s.threads)
                                       : readSerially(*reader, sink, s.linkMode, 0);
        if (!complete) {
            return PassResult::Recompute;
        }
        if (sink.recordsOfInput() == 0) {
            Debug(Debug::WARNING) << "File " << sourceName << " is empty or invalid and was ignored\n";
        }
        if (s.linkMode) {
            offsetBase += FileUtil::getFileSize(s.inputs[i]);
        }
    }
    return PassResult::Done;
}

// The link to a file that link mode left at a data name: beside the index or
// type file of its database, or under the mark of a replacement that was
// stopped. Any other link is the user's, and refused.
bool isOwnLink(const std::string &name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && isRegularFile(name) &&
           (lstat((name + ".index").c_str(), &st) == 0 || lstat((name + ".dbtype").c_str(), &st) == 0 ||
            ReplaceMarker::marked(name));
}

// Link mode: the data files become absolute links to the inputs.
void linkDataFiles(const Settings &s) {
    if (s.inputs.size() == 1) {
        FileUtil::symlinkAbs(s.inputs[0], s.name);
        FileUtil::symlinkAbs(s.inputs[0], s.headerName);
        return;
    }
    for (size_t k = 0; k < s.inputs.size(); k++) {
        FileUtil::symlinkAbs(s.inputs[k], s.name + "." + SSTR(k));
        FileUtil::symlinkAbs(s.inputs[k], s.headerName + "." + SSTR(k));
    }
    // Readers take the numbered files; the empty joined files would only confuse.
    FileUtil::remove(s.name.c_str());
    FileUtil::remove(s.headerName.c_str());
}

} // namespace

int createdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);

    Settings s;
    s.inputs = par.positionalArgs;
    s.name = s.inputs.back();
    s.inputs.pop_back();
    s.headerName = s.name + "_h";
    s.linkMode = par.createdbMode == 1;
    s.shuffle = par.shuffle;
    s.compressed = par.compressed != 0;
    s.writeLookup = par.writeLookup == 1;
    s.idOffset = static_cast<unsigned int>(par.idOffset);
    s.threads = par.threads > 1 ? static_cast<size_t>(par.threads) : 1;

    for (const std::string &input : s.inputs) {
        if (FileUtil::directoryExists(input.c_str())) {
            Debug(Debug::ERROR) << "File " << input << " is a directory\n";
            EXIT(EXIT_FAILURE);
        }
    }
    s.dbInput = FileUtil::fileExists((s.inputs[0] + ".dbtype").c_str());
    if (s.dbInput) {
        if (s.inputs.size() > 1) {
            Debug(Debug::ERROR) << "Only one database can be used with database input\n";
            EXIT(EXIT_FAILURE);
        }
        s.linkMode = false;
    } else {
        // Checked before anything is written, so a missing input leaves no
        // output; checked without opening it, since a named pipe gives its
        // data to the first reader only.
        for (const std::string &input : s.inputs) {
            if (input != "stdin" && access(input.c_str(), R_OK) != 0) {
                perror(input.c_str());
                EXIT(EXIT_FAILURE);
            }
        }
    }
    if (par.dbtype == 1) {
        s.dbtype = Dbtype::Aminoacid;
    } else if (par.dbtype == 2) {
        s.dbtype = Dbtype::Nucleotide;
    }
    if (s.linkMode) {
        if (s.shuffle) {
            Debug(Debug::WARNING) << "Shuffle can not be combined with --createdb-mode 1\n";
            Debug(Debug::WARNING) << "We recompute with --shuffle 0\n";
            s.shuffle = false;
        }
        if (s.inputs[0] == "stdin") {
            warnCopyMode("Stdin can not be combined with --createdb-mode 1\n");
            s.linkMode = false;
        } else if (!isRegularFile(s.inputs[0])) {
            warnCopyMode(s.inputs[0] + " is not a regular file and can not be linked\n");
            s.linkMode = false;
        } else if (s.compressed) {
            Debug(Debug::WARNING) << "Compressed databases can not be combined with --createdb-mode 1\n";
            Debug(Debug::WARNING) << "We recompute with --compressed 0\n";
            s.compressed = false;
        }
    }

    // Refused before anything is written, as a database is renamed into place;
    // the link that link mode left is replaced the same way.
    for (const std::string &name : {s.name, s.headerName}) {
        if (!isOwnLink(name)) {
            DBWriter::refuseIrregularOutput(name.c_str());
        }
    }
    // Both outputs are ours before anything under their names is touched.
    OutputLockGuard sequenceLock(s.name);
    OutputLockGuard headerLock(s.headerName);
    // The database is built under the staging name: an older database of
    // this name stays whole until the new one is complete, and a failed run
    // removes only what it wrote there.
    const std::string finalName = s.name;
    s.finalName = finalName;
    s.name = DBReplace::stagedName(finalName);
    s.headerName = s.name + "_h";
    // What a killed run left there (a lookup, say) must not pass for this one's.
    removeUnfinishedDb(s.name);
    removeUnfinishedDb(s.headerName);

    std::unique_ptr<DBReader<unsigned int>> inputDb;
    if (s.dbInput) {
        const std::string index = s.inputs[0] + ".index";
        inputDb.reset(
            new DBReader<unsigned int>(s.inputs[0].c_str(), index.c_str(), 1,
                                       DBReader<unsigned int>::LoadData | DBReader<unsigned int>::LoadLookupByKey));
        inputDb->open(DBReader<unsigned int>::OrderByOffset);
    }

    Debug(Debug::INFO) << "Converting sequences\n";
    Outputs out;
    activeOutputs = &out;
    activeSettings = &s;
    static bool exitHandlerRegistered = false;
    if (!exitHandlerRegistered) {
        atProcessExit(removeUnfinishedOutputsAtExit);
        exitHandlerRegistered = true;
    }
    PassState state;
    if (runPass(s, out, state, inputDb.get()) == PassResult::Recompute) {
        out.drop();
        s.linkMode = false;
        state = PassState();
        runPass(s, out, state, inputDb.get());
    }
    Debug(Debug::INFO) << "\n";
    out.closeSource();
    // What touches separate files runs side by side, each streaming its own
    // file, as long as the order of the messages stays: the lookup warns of
    // every record without identifier, so it waits for the end when there
    // is one; nothing starts when the run is going to fail for want of records.
    std::vector<std::thread> finishing;
    const unsigned int firstKey = s.shuffle ? 0 : s.idOffset;
    LookupParts *lookup = out.lookup.get();
    const bool finishEarly = state.records > 0;
    if (lookup != NULL && finishEarly && state.withoutIdentifier == 0) {
        finishing.emplace_back([lookup, firstKey]() { lookup->assemble(firstKey); });
        lookup = NULL;
    }
    out.headers->close(true, false);
    out.headers.reset();
    if (s.shuffle && finishEarly) {
        finishing.emplace_back([&s]() { renumberIndexInFileOrder(s.headerName + ".index"); });
    }
    out.closeWriters(true);
    const int type = s.dbtype >= 0 ? s.dbtype : state.sampler.type();
    Debug(Debug::INFO) << "Database type: " << Dbtype::name(type) << "\n";
    if (inputDb) {
        inputDb->close();
    }

    if (state.records == 0) {
        Debug(Debug::ERROR) << "The input files have no entry: ";
        for (const std::string &input : s.inputs) {
            Debug(Debug::ERROR) << " - " << input << "\n";
        }
        Debug(Debug::ERROR) << "Please check your input files. Only files in fasta/fastq[.gz|bz2] are supported\n";
        failRun();
    }

    if (lookup != NULL) {
        finishing.emplace_back([lookup, firstKey]() { lookup->assemble(firstKey); });
    }
    if (s.shuffle) {
        renumberIndexInFileOrder(s.name + ".index");
    }
    for (std::thread &worker : finishing) {
        worker.join();
    }
    out.lookup.reset();
    if (s.linkMode) {
        linkDataFiles(s);
    }
    DBWriter::writeDbtypeFile(s.headerName.c_str(), Dbtype::Generic, s.compressed);
    DBWriter::writeDbtypeFile(s.name.c_str(), type, s.compressed);
    // Complete: it replaces the older database whole; an old lookup that this
    // run did not write would describe other entries and goes.
    DBReplace::replace(s.name, finalName, {"", ".index", ".lookup", ".source", "_h", "_h.index", "_h.dbtype", ".dbtype"},
                       true);
    activeOutputs = NULL;
    activeSettings = NULL;
    return EXIT_SUCCESS;
}
