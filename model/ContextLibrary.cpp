// Parser of the CRF context-library text:
//   "CRF", "SIZE\t<states>", "LENG\t<window>", then per state a "CrfState" record
//   with an optional NAME, BIAS, LENG, ALPH (20), a WEIGHTS header, LENG weight rows
//   "<row> v1 .. v20", a "PC v1 .. v20" row and "//". Values are integers / 1000.
#include "ContextLibrary.h"

#include "Debug.h"
#include "Util.h"
#include "embedded_data.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

ContextLibrary *ContextLibrary::contextLibrary = NULL;

const int ContextLibrary::columnToCode[20] = {0, 14, 11, 2, 1, 13, 3, 5, 6, 7, 9, 8, 10, 4, 12, 15, 16, 18, 19, 17};

namespace {
// Zero-filled block of count rows of 24 floats; every row is 32-byte aligned.
float *newRows(size_t count) {
    const size_t bytes = std::max<size_t>(count, 1) * ContextLibrary::ROW_SIZE * sizeof(float);
    float *rows = static_cast<float *>(mem_align(32, bytes));
    memset(rows, 0, bytes);
    return rows;
}

[[noreturn]] void fail(int level, const std::string &message) {
    Debug(level) << message;
    EXIT(EXIT_FAILURE);
}

// Skips the token under pos (up to a blank, tab, line feed or end) and the blanks
// and tabs behind it.
const char *skipToken(const char *pos) {
    while (*pos != '\0' && *pos != ' ' && *pos != '\t' && *pos != '\n') {
        pos++;
    }
    while (*pos == ' ' || *pos == '\t') {
        pos++;
    }
    return pos;
}

// Reads the 20 values after the leading token into row, by residue code.
void readValues(const char *line, float *row) {
    const char *pos = line;
    for (size_t col = 0; col < 20; col++) {
        pos = skipToken(pos);
        const long value = strtol(pos, NULL, 10);
        row[ContextLibrary::columnToCode[col]] = static_cast<float>(static_cast<double>(value) / 1000.0);
    }
}
} // namespace

ContextLibrary::ContextLibrary()
    : wlen(0), center(0), libSize(0), contextWeights(NULL), pcLog(NULL), pcProb(NULL), weightBlock(NULL),
      pcLogBlock(NULL), pcProbBlock(NULL) {
    std::string text(reinterpret_cast<const char *>(K4000_crf), K4000_crf_len);
    read(text);
}

ContextLibrary::ContextLibrary(const std::string &libraryText)
    : wlen(0), center(0), libSize(0), contextWeights(NULL), pcLog(NULL), pcProb(NULL), weightBlock(NULL),
      pcLogBlock(NULL), pcProbBlock(NULL) {
    std::string text(libraryText);
    read(text);
}

ContextLibrary::~ContextLibrary() {
    for (size_t k = 0; k < libSize; k++) {
        delete[] contextWeights[k];
    }
    free(weightBlock);
    free(pcLogBlock);
    free(pcProbBlock);
    delete[] contextWeights;
    delete[] pcLog;
    delete[] pcProb;
}

void ContextLibrary::read(std::string &text) {
    std::stringstream in(text);
    if (reader.StreamStartsWith(in, "CRF") == false) {
        fail(Debug::WARNING, "Stream does not start with class id 'CRF'!\n");
    }
    std::string line = reader.getline(in);
    const int size = reader.ReadInt(line.c_str(), "SIZE", "Unable to parse context library 'SIZE'!");
    line = reader.getline(in);
    const int length = reader.ReadInt(line.c_str(), "LENG", "Unable to parse context library 'LENG'!");
    // The engine's window sum and state buffer have fixed upper bounds.
    if (size < 0 || static_cast<size_t>(size) > MAX_STATES || length < 1 || static_cast<size_t>(length) > MAX_WINDOW) {
        fail(Debug::ERROR, "Context library with " + std::to_string(size) + " states of window length " +
                               std::to_string(length) + " is not supported (at most " + std::to_string(MAX_STATES) +
                               " states of length " + std::to_string(MAX_WINDOW) + ")!\n");
    }
    libSize = static_cast<size_t>(size);
    wlen = static_cast<size_t>(length);
    center = (wlen - 1) / 2;

    // The rows of each kind lie back to back in one block, so that the engine walks
    // them in memory order.
    contextWeights = new float **[libSize]();
    pcLog = new float *[libSize]();
    pcProb = new float *[libSize]();
    weightBlock = newRows(libSize * wlen);
    pcLogBlock = newRows(libSize);
    pcProbBlock = newRows(libSize);
    for (size_t i = 0; i < libSize; i++) {
        if (in.eof()) {
            fail(Debug::WARNING, "Serialized context library should have " + std::to_string(libSize) +
                                     " profiles but actually has " + std::to_string(i) + "!\n");
        }
        contextWeights[i] = new float *[wlen];
        for (size_t j = 0; j < wlen; j++) {
            contextWeights[i][j] = weightBlock + (i * wlen + j) * ROW_SIZE;
        }
        pcLog[i] = pcLogBlock + i * ROW_SIZE;
        pcProb[i] = pcProbBlock + i * ROW_SIZE;
        readContextProfile(in, reader, contextWeights[i], pcLog[i], pcProb[i]);
    }
}

void ContextLibrary::readContextProfile(std::stringstream &in, LibraryReader &libReader, float **weights,
                                        float *pcLogRow, float *pcProbRow) {
    if (libReader.StreamStartsWith(in, "CrfState") == false) {
        fail(Debug::ERROR, "Stream does not start with class id 'CrfState'!\n");
    }
    std::string line = libReader.getline(in);
    if (line.find("NAME") != std::string::npos) {
        names.push_back(libReader.ReadString(line.c_str(), "NAME", "Unable to parse CRF state 'NAME'!"));
        line = libReader.getline(in);
    }
    bias.push_back(static_cast<float>(libReader.ReadDouble(line.c_str(), "BIAS", "Unable to parse CRF state 'BIAS'!")));
    line = libReader.getline(in);
    const int rows = libReader.ReadInt(line.c_str(), "LENG", "Unable to parse CRF state 'LENG'!");
    line = libReader.getline(in);
    const int alph = libReader.ReadInt(line.c_str(), "ALPH", "Unable to parse CRF state 'ALPH'!");
    if (alph != 20) {
        fail(Debug::ERROR,
             "Alphabet size of serialized CRF state should be 20 but is actually" + std::to_string(alph) + "!\n");
    }
    libReader.getline(in);
    line = libReader.getline(in);
    long lastRow = 0;
    while (line.empty() || (line[0] != '/' && line[1] != '/')) {
        const char *text = line.c_str();
        if (line.size() >= 2 && (text[1] == 'C' || text[0] == 'P')) {
            readValues(text, pcLogRow);
            weights[lastRow][20] = 0.0f;
            pcLogRow[20] = 0.0f;
        } else {
            // Row numbers index the state's weight rows; a number outside the window
            // (or a line that is no weight row at all, such as the end of a truncated
            // text) would write outside them.
            const long row = strtol(text, NULL, 10);
            if (row < 1 || static_cast<size_t>(row) > wlen) {
                fail(Debug::ERROR,
                     "CRF state has weight row " + std::to_string(row) + " outside 1.." + std::to_string(wlen) + "!\n");
            }
            lastRow = row - 1;
            readValues(text, weights[lastRow]);
            weights[lastRow][20] = 0.0f;
        }
        line = libReader.getline(in);
    }
    if (rows - 1 != lastRow) {
        fail(Debug::ERROR, "CRF state should have " + std::to_string(rows) + " columns but actually has " +
                               std::to_string(lastRow + 1) + "!\n");
    }

    double maximum = -DBL_MAX;
    for (size_t a = 0; a < 20; a++) {
        maximum = std::max(maximum, static_cast<double>(pcLogRow[a]));
    }
    long double sum = 0.0L;
    for (size_t a = 0; a < 20; a++) {
        sum += exp(static_cast<double>(pcLogRow[a]) - maximum);
    }
    const double logNormalizer = static_cast<double>(logl(sum)) + maximum;
    for (size_t a = 0; a < 20; a++) {
        pcProbRow[a] = static_cast<float>(exp(static_cast<double>(pcLogRow[a]) - logNormalizer) + DBL_MIN);
    }
}
