// The column keywords of --format-output: turns the comma-separated list into
// column codes and tells the caller which data the chosen columns need.
#include "Debug.h"
#include "Parameters.h"
#include "Util.h"

namespace {
// Translates column keywords into their positions in COLUMNS and reports what data they call for.
// getOutputFormat() looks up each requested field, merges its need bits into the caller's flags
// and returns the codes; countsAlignmentColumns() then inspects such codes. A code is a table
// index, so the row order has to agree with the FormatColumn values.
enum Need : unsigned int { SEQ = 1, BT = 2, HDR = 4, LOOKUP = 8, SOURCE = 16, TAXMAP = 32, TAXTREE = 64 };
// needs is a union of Need bits; for qaln it is SEQ | BT, that is 1 + 2 = 3.
struct Column {
    const char *keyword;
    unsigned int needs;
};
// Indexed by column code.
const Column COLUMNS[] = {
    {"query", 0},
    {"target", 0},
    {"evalue", 0},
    {"gapopen", 0},
    {"pident", 0},
    {"nident", 0},
    {"qstart", 0},
    {"qend", 0},
    {"qlen", 0},
    {"tstart", 0},
    {"tend", 0},
    {"tlen", 0},
    {"alnlen", 0},
    {"raw", SEQ},
    {"bits", 0},
    {"cigar", BT},
    {"qseq", SEQ},
    {"tseq", SEQ},
    {"qheader", HDR},
    {"theader", HDR},
    {"qaln", SEQ | BT},
    {"taln", SEQ | BT},
    {"qframe", 0},
    {"tframe", 0},
    {"mismatch", 0},
    {"qcov", 0},
    {"tcov", 0},
    {"empty", 0},
    {"qset", LOOKUP | SOURCE},
    {"qsetid", LOOKUP | SOURCE},
    {"tset", LOOKUP | SOURCE},
    {"tsetid", LOOKUP | SOURCE},
    {"taxid", TAXMAP},
    {"taxname", TAXMAP | TAXTREE},
    {"taxlineage", TAXMAP | TAXTREE},
    {"qorfstart", 0},
    {"qorfend", 0},
    {"torfstart", 0},
    {"torfend", 0},
    {"fident", 0},
    {"ppos", SEQ | BT},
};
} // namespace

std::vector<int> Parameters::getOutputFormat(int formatMode, const std::string &columnList, bool &withSequences,
                                             bool &withBacktrace, bool &withFullHeaders, bool &withSetLookup,
                                             bool &withSetSource, bool &withTaxMapping, bool &withTaxTree) {
    std::vector<int> codes;
    // These modes do not use the column list: the codes stay empty, and sequences and backtrace
    // are asked for regardless.
    if (formatMode == 1 || formatMode == 3) {
        withSequences = true;
        withBacktrace = true;
        return codes;
    }
    for (const std::string &field : Util::split(columnList, ",")) {
        int code = -1;
        for (size_t c = 0; c < sizeof(COLUMNS) / sizeof(COLUMNS[0]); ++c) {
            if (field == COLUMNS[c].keyword) {
                code = static_cast<int>(c);
                break;
            }
        }
        if (code < 0) {
            Debug(Debug::ERROR) << "Format code " << field << " does not exist.";
            EXIT(EXIT_FAILURE);
        }
        const unsigned int needs = COLUMNS[code].needs;
        // Or-ing keeps what earlier columns, or the caller, already switched on; no flag is reset
        // here, so the caller must initialise them.
        withSequences |= (needs & SEQ) != 0;
        withBacktrace |= (needs & BT) != 0;
        withFullHeaders |= (needs & HDR) != 0;
        withSetLookup |= (needs & LOOKUP) != 0;
        withSetSource |= (needs & SOURCE) != 0;
        withTaxMapping |= (needs & TAXMAP) != 0;
        withTaxTree |= (needs & TAXTREE) != 0;
        codes.push_back(code);
    }
    return codes;
}

bool Parameters::countsAlignmentColumns(int formatMode, const std::vector<int> &codes) {
    // Mode 2, and modes 0 and 4 without codes, count as showing such columns; modes 1 and 3 with
    // empty codes end in false.
    if (formatMode == 2 || ((formatMode == 0 || formatMode == 4) && codes.empty())) {
        return true;
    }
    for (const int code : codes) {
        if (code == FormatColumn::ALNLEN || code == FormatColumn::MISMATCH || code == FormatColumn::GAPOPEN ||
            code == FormatColumn::NIDENT) {
            return true;
        }
    }
    return false;
}
