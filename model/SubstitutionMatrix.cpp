// Reading ".out" substitution matrix texts: header detection, the Background and
// Lambda lines, score rows turned back into joint probabilities, and the
// amino-acid letter folding.
#include "SubstitutionMatrix.h"

#include "Debug.h"
#include "FileUtil.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Turns a matrix option value into scores. The constructor takes the text inline or from a file
// and sends it through the same line and word splitters twice: the first pass gets letter codes
// and alphabet size from the header, the second reads frequencies, lambda and scores and converts
// the scores in place to joint probabilities. letterToCode links the steps: score rows are placed
// through it, and it is widened to other characters once the rows are in. Malformed input ends the
// program.
const size_t MAX_WORDS = 256;

// Cuts a line into words at runs of blanks and tabs; leading blanks are skipped and a
// line that ends in blanks yields one further empty word.
std::vector<std::string> lineWords(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    if (i >= n) {
        return words;
    }
    // The cap lies one above the 255 words a header may have, so an overlong header is still seen
    // as too long by the caller.
    while (words.size() < MAX_WORDS) {
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') {
            ++i;
        }
        words.emplace_back(line, start, i - start);
        if (i >= n || line[i] == '\n') {
            break;
        }
        while (i < n && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= n) {
            if (words.size() < MAX_WORDS) {
                words.emplace_back();
            }
            break;
        }
    }
    return words;
}

// Splits the text at LF; a CR before the LF is dropped so that files saved with
// Windows line ends read the same.
std::vector<std::string> textLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

double readNumber(const std::string &word) {
    return strtod(word.c_str(), nullptr);
}

[[noreturn]] void fail(const char *message) {
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}

// A line must match from its first character, including the run of blanks after Lambda. Each
// prefix splits into four words, which is why values start at word 4 in readProbMatrix.
const char BACKGROUND_PREFIX[] = "# Background (precomputed optional):";
const char LAMBDA_PREFIX[] = "# Lambda     (precomputed optional):";

} // namespace

SubstitutionMatrix::SubstitutionMatrix(const char *matrix, float bitFactor, float scoreBias) : bitFactor(bitFactor) {
    std::pair<std::string, std::string> parsed = BaseMatrix::unserialize(matrix);
    if (!parsed.second.empty()) {
        matrixName = parsed.first;
        matrixText = parsed.second;
    } else {
        const std::string &path = parsed.first;
        matrixName = FileUtil::baseName(path);
        if (path.size() <= 3 || path.compare(path.size() - 4, 4, ".out") != 0) {
            fail("Invalid format of the substitution matrix input file! Only .out files are accepted.\n");
        }
        std::ifstream in(path, std::ios::in | std::ios::binary);
        if (!in.is_open()) {
            Debug(Debug::ERROR) << "Cannot read " << path << "\n";
            EXIT(EXIT_FAILURE);
        }
        std::ostringstream content;
        content << in.rdbuf();
        if (in.bad()) {
            Debug(Debug::ERROR) << "Cannot read " << path << "\n";
            EXIT(EXIT_FAILURE);
        }
        matrixText = content.str();
    }

    // The order is fixed from here: the header gives the size for the matrix memory, and the row
    // reader needs both that memory and the letter codes.
    std::pair<int, bool> alphabet = setAaMappingDetectAlphSize(matrixText);
    if (alphabet.first == -1) {
        fail("Could not estimate alphabet size.\n");
    }
    initMatrixMemory(alphabet.first);
    readProbMatrix(matrixText, alphabet.second);
    if (mappingHasAminoAcidLetters()) {
        SubstitutionMatrix::setupLetterMapping();
    } else {
        // Characters without a code get the last one. Upper case precedes lower case in ASCII, so
        // 'n' reads an entry already settled by 'N': with five header letters and no N, both
        // become 4.
        for (int c = 0; c < 255; ++c) {
            int upper = toupper(c);
            unsigned char code = letterToCode[upper];
            letterToCode[c] = (code != 255) ? code : static_cast<unsigned char>(alphabetSize - 1);
        }
    }
    generateSubMatrix(pairProbabilities, conditionalProbabilities, scoreMatrix, alphabetSize, true, bitFactor,
                      scoreBias);
}

// The first non-comment line with at least two words is taken as the header. A word counts by its
// first letter, and its position is the code: "A C D" gives A 0, C 1, D 2. A score row in that
// place ends the program, because its second word is not a letter.
std::pair<int, bool> SubstitutionMatrix::setAaMappingDetectAlphSize(std::string &text) {
    for (const std::string &line : textLines(text)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> words = lineWords(line);
        if (words.size() <= 1) {
            continue;
        }
        // At most 255 words means a highest code of 254, which keeps 255 free to mark letters
        // without a code.
        if (words.size() > 255) {
            fail("Probability matrix must start with alphabet header.\n");
        }
        for (size_t k = 0; k < words.size(); ++k) {
            if (words[k].empty() || !isalpha(static_cast<unsigned char>(words[k][0]))) {
                fail("Probability matrix must start with alphabet header.\n");
            }
            char letter = static_cast<char>(toupper(static_cast<unsigned char>(words[k][0])));
            letterToCode[static_cast<unsigned char>(letter)] = static_cast<unsigned char>(k);
            codeToLetter[k] = letter;
        }
        return std::make_pair(static_cast<int>(words.size()), true);
    }
    return std::make_pair(-1, false);
}

// Stores raw scores first and converts them at the end, because the Background and Lambda lines
// may stand anywhere, even below the rows. Needs alphabetSize and letterToCode set from the same
// text.
void SubstitutionMatrix::readProbMatrix(const std::string &text, bool containsX) {
    bool hasBackground = false;
    bool hasLambda = false;
    bool headerSeen = false;
    for (const std::string &line : textLines(text)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] == '#') {
            if (line.compare(0, sizeof(BACKGROUND_PREFIX) - 1, BACKGROUND_PREFIX) == 0) {
                std::vector<std::string> words = lineWords(line);
                // Checked before storing, as the values are indexed by code: 21 letters allow 25
                // words, four from the prefix and 21 values.
                if (words.size() > 4 + static_cast<size_t>(alphabetSize)) {
                    fail("Background line of the substitution matrix has more values than the alphabet.\n");
                }
                for (size_t k = 4; k < words.size(); ++k) {
                    backgroundProbabilities[k - 4] = readNumber(words[k]);
                }
                hasBackground = true;
            } else if (line.compare(0, sizeof(LAMBDA_PREFIX) - 1, LAMBDA_PREFIX) == 0) {
                std::vector<std::string> words = lineWords(line);
                if (words.size() < 5) {
                    fail("Lambda line of the substitution matrix has no value.\n");
                }
                lambda = readNumber(words[4]);
                hasLambda = true;
            }
            continue;
        }
        std::vector<std::string> words = lineWords(line);
        if (words.size() <= 1) {
            continue;
        }
        // This must skip the same lines as setAaMappingDetectAlphSize, or a score row would be
        // dropped as the header.
        if (!headerSeen) {
            headerSeen = true;
            continue;
        }
        if (words[0].empty() || !isalpha(static_cast<unsigned char>(words[0][0]))) {
            fail("First element in probability line must be an alphabet letter.\n");
        }
        unsigned char letter = static_cast<unsigned char>(toupper(static_cast<unsigned char>(words[0][0])));
        // The letter, not the place in the text, picks the matrix row, so rows may come in any
        // order. Columns follow the header order, and surplus words are ignored.
        unsigned char row = letterToCode[letter];
        if (row == 255 || static_cast<int>(row) >= alphabetSize) {
            fail("Score row of the substitution matrix names a letter that is not in the header.\n");
        }
        if (words.size() < static_cast<size_t>(alphabetSize) + 1) {
            fail("Score row of the substitution matrix has fewer values than the alphabet.\n");
        }
        for (int col = 0; col < alphabetSize; ++col) {
            pairProbabilities[row][col] = readNumber(words[col + 1]);
        }
    }

    if (!hasBackground || !hasLambda) {
        Debug(Debug::ERROR) << "Custom Substitution Matrix not supported in the release. Please use previous release\n";
        Debug(Debug::ERROR) << "Computing inverse of substitution matrix failed\n";
        EXIT(EXIT_FAILURE);
    }
    double backgroundSum = 0.0;
    for (int a = 0; a < alphabetSize; ++a) {
        backgroundSum += backgroundProbabilities[a];
    }
    // The negated comparison refuses a NaN sum too, which a test for <= 0 would let through.
    if (!(backgroundSum > 0.0)) {
        fail("Background line of the substitution matrix holds no frequencies.\n");
    }

    if (containsX) {
        const int x = letterToCode[static_cast<unsigned char>('X')];
        // Has to be settled while the entries are still scores; the exponential below loses their
        // sign.
        bool positiveX = false;
        if (x != 255 && x < alphabetSize) {
            for (int k = 0; k < alphabetSize; ++k) {
                if (pairProbabilities[x][k] > 0.0 || pairProbabilities[k][x] > 0.0) {
                    positiveX = true;
                }
            }
            if (!positiveX) {
                // Scales frequencies by the share not taken by X: with 0.05 for X, 0.08 becomes
                // 0.08 * 0.95 = 0.076. The last code is left out, so an X placed last keeps its
                // value and the factor stays constant.
                for (int a = 0; a < alphabetSize - 1; ++a) {
                    backgroundProbabilities[a] = backgroundProbabilities[a] * (1.0 - backgroundProbabilities[x]);
                }
            }
        }
    }
    // Inverts score = ln(p(a,b) / (p(a) p(b))) / lambda. Score 5, lambda 0.3 and two frequencies
    // of 0.05 give exp(1.5) * 0.0025, about 0.0112; score 0 gives the plain product.
    for (int a = 0; a < alphabetSize; ++a) {
        for (int b = 0; b < alphabetSize; ++b) {
            pairProbabilities[a][b] =
                std::exp(pairProbabilities[a][b] * lambda) * backgroundProbabilities[a] * backgroundProbabilities[b];
        }
    }
}

// Requires a code for each of the 20 amino acids and X; a header of A, C, G, T fails at D. Ask
// before the table is widened, since the constructor's loop leaves no letter at 255.
bool SubstitutionMatrix::mappingHasAminoAcidLetters() {
    const char *letters = "ATGCDEFHIKLMNPQRSVWYX";
    for (const char *p = letters; *p != '\0'; ++p) {
        if (letterToCode[static_cast<unsigned char>(*p)] == 255) {
            return false;
        }
    }
    return true;
}

bool SubstitutionMatrix::estimateLambdaAndBackground(const double **, int, double *, double &) {
    Debug(Debug::ERROR) << "Custom Substitution Matrix not supported in the release. Please use previous release\n";
    return false;
}

// Works in place and expects X, D, L and E to have their codes already. 'b' becomes 'B' and takes
// D's code, while '*' or a digit takes X's. The amino acid letters keep their upper-case entries,
// so a second call changes nothing.
void SubstitutionMatrix::foldAminoAcids(unsigned char *table) {
    const unsigned char x = table[static_cast<unsigned char>('X')];
    const unsigned char d = table[static_cast<unsigned char>('D')];
    const unsigned char l = table[static_cast<unsigned char>('L')];
    const unsigned char e = table[static_cast<unsigned char>('E')];
    for (int c = 0; c < 255; ++c) {
        int upper = toupper(c);
        if (upper < 'A' || upper > 'Z') {
            table[c] = x;
            continue;
        }
        switch (upper) {
        case 'B':
            table[c] = d;
            break;
        case 'J':
            table[c] = l;
            break;
        case 'Z':
            table[c] = e;
            break;
        case 'O':
        case 'U':
            table[c] = x;
            break;
        default:
            table[c] = table[upper];
            break;
        }
    }
}

void SubstitutionMatrix::setupLetterMapping() {
    foldAminoAcids(letterToCode);
}
