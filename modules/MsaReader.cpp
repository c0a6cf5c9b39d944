/*
 * Turns the entries of an MSA database into fixed-width rows of column codes. Building an
 * MsaCommand parses the options, opens the readers and runs the size pass, which yields the width
 * and capacity that MsaRows takes to allocate its block. readMsaEntry then fetches the text of one
 * entry through MsaInput and lets MsaRows::read split it into rows and records. removeGappyColumns
 * can follow and edits those rows in place. A new read overwrites the rows and records of the
 * entry before it, so results must be used or copied first.
 */
#include "MsaReader.h"

#include "BaseMatrix.h"
#include "CompressedA3M.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "KSeqWrapper.h"
#include "MultipleAlignment.h"
#include "PSSMCalculator.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "ResultMsa.h"
#include "Sequence.h"
#include "Util.h"

#include <algorithm>
#include <cstring>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
const char GAP = MultipleAlignment::GAP;

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Largest record length (bytes other than newlines after the header line) and
// number of ">" of one text.
void scanRecords(const char *data, size_t length, size_t &longest, size_t &records) {
    bool inHeader = false;
    size_t current = 0;
    // The record count starts afresh here, while longest keeps the value passed in, so a thread
    // can run one maximum over many texts.
    records = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = data[i];
        // A ">" counts wherever it stands: a header such as ">a>b" counts as two records, which
        // can make the capacity larger than the rows need.
        if (c == '>') {
            inHeader = true;
            records++;
            longest = std::max(longest, current);
            current = 0;
        } else if (c == '\n') {
            inHeader = false;
        } else if (!inHeader) {
            current++;
        }
    }
    // No ">" follows the last record, so its length has to be folded in after the loop.
    longest = std::max(longest, current);
}
} // namespace

MsaInput::MsaInput(const std::string &msaDb, int type, int threads)
    : reader(nullptr), msaType(type), lookup(false), sequences(nullptr), headers(nullptr) {
    std::string index;
    if (msaType == 0) {
        msaDataName = msaDb + "_ca3m.ffdata";
        index = msaDb + "_ca3m.ffindex";
        sequences =
            new DBReader<unsigned int>((msaDb + "_sequence.ffdata").c_str(), (msaDb + "_sequence.ffindex").c_str(),
                                       threads, DBReader<unsigned int>::LoadData);
        sequences->open(DBReader<unsigned int>::OrderByLine);
        headers = new DBReader<unsigned int>((msaDb + "_header.ffdata").c_str(), (msaDb + "_header.ffindex").c_str(),
                                             threads, DBReader<unsigned int>::LoadData);
        headers->open(DBReader<unsigned int>::OrderByLine);
    } else {
        msaDataName = msaDb;
        index = msaDb + ".index";
    }
    // The lookup is searched next to the data file, so for type 0 the name ends in
    // "_ca3m.ffdata.lookup". Its load flag is set only when the file exists, and hasLookup reports
    // the same result.
    lookup = FileUtil::fileExists((msaDataName + ".lookup").c_str());
    int mode = DBReader<unsigned int>::LoadData;
    if (lookup) {
        mode |= DBReader<unsigned int>::LoadLookupByKey;
    }
    reader = new DBReader<unsigned int>(msaDataName.c_str(), index.c_str(), threads, mode);
    reader->open(DBReader<unsigned int>::OrderByOffset);
}

MsaInput::~MsaInput() {
    reader->close();
    delete reader;
    // The header reader is created together with the sequence reader, so one null test covers
    // both.
    if (sequences != nullptr) {
        sequences->close();
        delete sequences;
        headers->close();
        delete headers;
    }
}

bool MsaInput::entryText(size_t id, int thread, std::string &text) {
    ResultEntry::requireNul(*reader, id);
    const char *data = reader->getData(id, thread);
    const size_t stored = reader->getEntryLen(id);
    // The stored length includes one closing byte that is not text. The test for zero keeps the
    // unsigned subtraction from wrapping around.
    const size_t length = stored > 0 ? stored - 1 : 0;
    if (msaType != 0) {
        text.assign(data, length);
        return true;
    }
    bool valid = true;
    text = CompressedA3M::extractA3M(data, length, *sequences, *headers, thread, &valid);
    return valid;
}

void MsaInput::sizePass(size_t &width, size_t &capacity, std::vector<uint32_t> *recordCounts) {
    size_t longest = 0;
    size_t most = 0;
    if (recordCounts != nullptr) {
        // The vector gets its final size before the threads start. Each loop index then writes its
        // own element, so no lock is needed for the counts.
        recordCounts->assign(reader->getSize(), 0);
    }
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        // Each thread keeps its own maxima and merges them once in the critical section, so the
        // loop itself runs without locking.
        size_t threadLongest = 0;
        size_t threadMost = 0;
        std::string text;
#pragma omp for schedule(dynamic, 10)
        for (size_t id = 0; id < reader->getSize(); id++) {
            size_t records = 0;
            ResultEntry::requireNul(*reader, id);
            if (msaType == 0) {
                // The rows come from the expanded text, not from the packed bytes.
                entryText(id, thread, text);
                scanRecords(text.data(), text.size(), threadLongest, records);
            } else {
                scanRecords(reader->getData(id, thread), reader->getEntryLen(id), threadLongest, records);
            }
            threadMost = std::max(threadMost, records);
            if (recordCounts != nullptr) {
                (*recordCounts)[id] = static_cast<uint32_t>(records);
            }
        }
#pragma omp critical
        {
            longest = std::max(longest, threadLongest);
            most = std::max(most, threadMost);
        }
    }
    // Rounds down to a multiple of 32 and adds 64, which leaves at least 33 spare columns: a
    // longest record of 100 gives 96 + 64 = 160, and one of 31 gives 64.
    width = (longest & ~static_cast<size_t>(31)) + 64;
    // At least one row is kept even for a database without records, because MsaRows takes the
    // address of row 0.
    capacity = std::max<size_t>(most, 1);
}

std::string MsaInput::lookupHeader(unsigned int key) {
    const size_t id = reader->getLookupIdByKey(key);
    // An unknown key yields an empty header line instead of an error, so the caller still gets a
    // text that ends in a newline.
    if (id == SIZE_MAX || id >= reader->getLookupSize()) {
        return "\n";
    }
    return reader->getLookupEntryName(id) + "\n";
}

std::string MsaRecord::header() const {
    std::string out = name;
    if (!comment.empty()) {
        out.push_back(' ');
        out.append(comment);
    }
    out.push_back('\n');
    return out;
}

MsaRows::MsaRows(size_t width, size_t capacity, const BaseMatrix *matrix)
    : rows(nullptr), count(0), columns(0), width(width), capacity(capacity), stride(0), block(nullptr),
      sequence(new Sequence(width + 1, Dbtype::Aminoacid, matrix, 0, false, false)) {
    char **allocated = MultipleAlignment::initX(width, capacity);
    rows = const_cast<const char **>(allocated);
    // The block address is stored apart from the row pointers, because those may be reordered
    // later and then no longer tell where row 0 lies.
    block = allocated[0];
    // The distance between two rows is measured from the allocation itself. With a single row
    // there is no second pointer to measure, so it is calculated with the rounding used in
    // sizePass.
    stride = capacity > 1 ? static_cast<size_t>(allocated[1] - allocated[0]) : (width & ~static_cast<size_t>(31)) + 64;
    weights.resize(capacity);
}

MsaRows::~MsaRows() {
    MultipleAlignment::deleteRows(const_cast<char **>(rows));
    delete sequence;
}

MsaRows::Status MsaRows::read(const std::string &entry, unsigned int key, bool a3m, bool skipQuery,
                              bool dropQueryGaps) {
    count = 0;
    columns = 0;
    records.clear();
    // A filter run on the previous MSA may have reordered the row pointers.
    for (size_t r = 0; r < capacity; r++) {
        rows[r] = block + r * stride;
    }
    size_t start = 0;
    if (!entry.empty() && entry[0] == '#') {
        const size_t newline = entry.find('\n');
        // Skips a leading "#" line. If that line has no newline, start moves to the end of the
        // text and the entry comes out as EMPTY.
        start = newline == std::string::npos ? entry.size() : newline + 1;
    }
    KSeqBuffer scanner(entry.data() + start, entry.size() - start, "entry " + SSTR(key));
    if (skipQuery) {
        // The first record is dropped unseen, so the next accepted one becomes the query and sets
        // the columns.
        scanner.ReadEntry();
    }
    size_t queryColumns = 0;
    while (scanner.ReadEntry()) {
        const KSeqWrapper::KSeqEntry &e = scanner.entry;
        if (e.name.l == 0 || e.sequence.l == 0) {
            Debug(Debug::WARNING) << "Invalid fasta sequence " << count << " in entry " << key << "\n";
            return FAILED;
        }
        // Together with the capacity test below, this bounds the writes into the block: a row
        // never receives more codes than its record has letters.
        if (e.sequence.l > width) {
            Debug(Debug::WARNING) << "Member sequence " << count << " in entry " << key << " too long\n";
            return FAILED;
        }
        // Records whose name starts with "ss_" are passed over before the count is raised, so in
        // A3M text such a record neither takes a row nor becomes the query.
        if (a3m && e.name.l >= 3 && strncmp(e.name.s, "ss_", 3) == 0) {
            continue;
        }
        if (count == capacity) {
            Debug(Debug::WARNING) << "Entry " << key << " has more than " << capacity << " records\n";
            return FAILED;
        }
        const char *seq = e.sequence.s;
        const size_t length = e.sequence.l;
        // The first accepted record defines the columns. In A3M text lower-case letters are
        // insertions and make no column, so "AcD-" gives three columns with the gap flags 0, 0, 1.
        if (count == 0) {
            queryGap.clear();
            for (size_t i = 0; i < length; i++) {
                if (!(a3m && isLower(seq[i]))) {
                    queryGap.push_back(seq[i] == '-' ? 1 : 0);
                }
            }
            queryColumns = queryGap.size();
            columns = queryColumns;
            if (dropQueryGaps) {
                columns -= static_cast<size_t>(std::count(queryGap.begin(), queryGap.end(), 1));
            }
        }
        // The whole record is mapped, insertions included, so that codes[i] belongs to seq[i] in
        // the loop below.
        sequence->mapSequence(seq, static_cast<unsigned int>(length));
        char *row = block + count * stride;
        size_t column = 0;
        size_t written = 0;
        // column counts query columns and written counts stored codes; they drift apart when query
        // gaps are dropped. With the query "A-CD" and the member "GTHK", column 1 is passed over
        // and G, H, K are stored. Letters beyond the last query column are ignored.
        for (size_t i = 0; i < length && column < queryColumns; i++) {
            if (a3m && isLower(seq[i])) {
                continue;
            }
            if (!(dropQueryGaps && queryGap[column])) {
                row[written++] = seq[i] == '-' ? GAP : static_cast<char>(sequence->codes[i]);
            }
            column++;
        }
        // Rows shorter than the query are completed with gaps, like the padding.
        memset(row + written, GAP, stride - written);
        records.push_back(MsaRecord{std::string(e.name.s, e.name.l), std::string(e.comment.s, e.comment.l),
                                    std::string(seq, length)});
        count++;
    }
    return count == 0 ? EMPTY : OK;
}

size_t MsaRows::removeGappyColumns(float ratio, bool keepRemoved, std::vector<uint8_t> &removed) {
    const char END = MultipleAlignment::ENDGAP;
    // The weights are taken before the outer gaps are re-marked below, so they are computed from
    // rows that still hold plain gap codes.
    PSSMCalculator::computeSequenceWeights(weights.data(), columns, count, rows);
    for (size_t r = 0; r < count; r++) {
        char *row = block + r * stride;
        // Gaps before the first and after the last residue get a code of their own, so that a
        // short member does not count as a gap in columns it never reaches.
        for (size_t c = 0; c < columns && row[c] == GAP; c++) {
            row[c] = END;
        }
        for (size_t c = columns; c > 0 && (row[c - 1] == GAP || row[c - 1] == END); c--) {
            row[c - 1] = END;
        }
    }
    removed.assign(columns, 0);
    size_t removedCount = 0;
    for (size_t c = 0; c < columns; c++) {
        float residues = 0.0f;
        float gaps = 0.0f;
        for (size_t r = 0; r < count; r++) {
            const unsigned char code = static_cast<unsigned char>(rows[r][c]);
            if (code <= MultipleAlignment::ANY) {
                residues += weights[r];
            } else if (code == static_cast<unsigned char>(GAP)) {
                gaps += weights[r];
            }
        }
        // End gaps stand in neither sum. With weights 0.5 for a residue, 0.3 for an inner gap and
        // 0.2 for an end gap, the share is 0.3 / 0.8 = 0.375. A column without any weight is kept,
        // and the test avoids dividing by zero.
        if (residues + gaps > 0.0f && gaps / (residues + gaps) > ratio) {
            removed[c] = 1;
            removedCount++;
        }
    }
    std::vector<char> moved;
    for (size_t r = 0; r < count; r++) {
        char *row = block + r * stride;
        moved.clear();
        size_t kept = 0;
        for (size_t c = 0; c < columns; c++) {
            // The end-gap mark is local to this method and turns back into a plain gap here.
            const char code = row[c] == END ? GAP : row[c];
            if (removed[c]) {
                moved.push_back(code);
            } else {
                row[kept++] = code;
            }
        }
        // Kept and moved codes together fill the old width: with columns 1 and 3 removed, A B C D
        // becomes A C B D, or A C and two gaps. The member columns is not changed here, so a
        // caller has to subtract the returned count itself.
        for (size_t k = 0; k < moved.size(); k++) {
            row[kept + k] = keepRemoved ? moved[k] : GAP;
        }
    }
    return removedCount;
}

namespace {
Parameters &parseMsaOptions(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    // The default is set before parsing so that a value given on the command line replaces it.
    par.msaType = 2;
    par.parseParameters(argc, argv, command, true, 0, Parameters::CAT_PROFILE);
    return par;
}
} // namespace

// Members are initialised in the order the class declares them. par must stay first, since its
// initialiser parses the options that qid and input read.
MsaCommand::MsaCommand(int argc, const char **argv, const Command &command, std::vector<uint32_t> *recordCounts)
    : par(parseMsaOptions(argc, argv, command)), qid(ResultMsa::parseQidList(par.qid)),
      input(par.db1.path, par.msaType, par.threads), width(0), capacity(0) {
    Debug(Debug::INFO) << "Finding maximum sequence length and set size.\n";
    input.sizePass(width, capacity, recordCounts);
}

bool readMsaEntry(MsaInput &input, MsaRows &rows, size_t id, int thread, std::string &text, bool skipQuery,
                  bool dropQueryGaps) {
    const unsigned int key = input.reader->getDbKey(id);
    // FAILED is the starting value, so an entry whose text cannot be expanded gets the same
    // warning as one with bad records.
    MsaRows::Status status = MsaRows::FAILED;
    if (input.entryText(id, thread, text)) {
        status = rows.read(text, key, input.a3mRules(), skipQuery, dropQueryGaps);
    }
    if (status == MsaRows::EMPTY) {
        Debug(Debug::WARNING) << "Empty msa " << id << "! Skipping entry.\n";
    } else if (status == MsaRows::FAILED) {
        Debug(Debug::WARNING) << "Invalid msa " << id << "! Skipping entry.\n";
    }
    return status == MsaRows::OK;
}
