// Reading of MSA databases for msa2profile and msa2result: aligned FASTA, A3M
// or compressed A3M (cA3M, expanded to A3M text), each entry read into rows of
// column codes (residue codes, 21 for a gap) with the first accepted record as
// the query. A size pass fixes the row width and count that every entry fits.
#ifndef QUELMO_MSA_READER_H
#define QUELMO_MSA_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BaseMatrix;
class KSeqBuffer;
class Sequence;
class Parameters;
struct Command;
template <typename T> class DBReader;

// The MSA database of the first argument and, for cA3M, its member readers.
class MsaInput {
  public:
    MsaInput(const std::string &msaDb, int msaType, int threads);
    ~MsaInput();
    MsaInput(const MsaInput &) = delete;
    MsaInput &operator=(const MsaInput &) = delete;

    // The MSA text of an entry (without a leading "#" line); false when a cA3M
    // entry is damaged.
    bool entryText(size_t id, int thread, std::string &text);
    // Largest record length and record count over all entries, from the texts
    // the rows are read from; per-entry record counts when asked.
    void sizePass(size_t &width, size_t &capacity, std::vector<uint32_t> *recordCounts);
    // Header text for the entry of a key when the MSA database has a lookup.
    bool hasLookup() const { return lookup; }
    std::string lookupHeader(unsigned int key);

    bool a3mRules() const { return msaType != 2; }
    std::string msaDataName;
    DBReader<unsigned int> *reader;

  private:
    int msaType;
    bool lookup;
    DBReader<unsigned int> *sequences;
    DBReader<unsigned int> *headers;
};

// One accepted record of an MSA.
struct MsaRecord {
    std::string name;
    std::string comment;
    std::string sequence;
    // name, blank and comment when there is one, then "\n"
    std::string header() const;
};

// Per-thread rows of one MSA.
class MsaRows {
  public:
    enum Status { OK, EMPTY, FAILED };

    MsaRows(size_t width, size_t capacity, const BaseMatrix *matrix);
    ~MsaRows();
    MsaRows(const MsaRows &) = delete;
    MsaRows &operator=(const MsaRows &) = delete;

    // Reads the records of `text` into rows of `columns` codes. With
    // dropQueryGaps the columns where the query has "-" are left out.
    Status read(const std::string &text, unsigned int key, bool a3m, bool skipQuery, bool dropQueryGaps);

    // Removes the columns whose weighted share of inner gaps exceeds ratio;
    // each row keeps its kept columns in front, followed by its removed codes
    // (keepRemoved) or gaps. Returns the number of removed columns.
    size_t removeGappyColumns(float ratio, bool keepRemoved, std::vector<uint8_t> &removed);

    const char **rows;
    size_t count;
    size_t columns;
    std::vector<MsaRecord> records;

  private:
    size_t width;
    size_t capacity;
    size_t stride;
    char *block;
    Sequence *sequence;
    std::vector<uint8_t> queryGap;
    std::vector<float> weights;
};

// The common start of msa2profile and msa2result: options parsed with
// --msa-type defaulting to 2, the identity thresholds, the input and its size
// pass (with per-entry record counts when asked).
class MsaCommand {
  public:
    MsaCommand(int argc, const char **argv, const Command &command, std::vector<uint32_t> *recordCounts);

    Parameters &par;
    std::vector<int> qid;
    MsaInput input;
    size_t width;
    size_t capacity;
};

// Reads entry `id` into `rows`; an empty or damaged MSA gets its warning and
// false.
bool readMsaEntry(MsaInput &input, MsaRows &rows, size_t id, int thread, std::string &text, bool skipQuery,
                  bool dropQueryGaps);

#endif
