// HHM text scanning and the probability, Neff and log-odds encodings of the
// profile import.
#include "io/HhmProfile.h"

#include "BaseMatrix.h"
#include "FastMath.h"
#include "PSSMCalculator.h"

#include <cmath>
#include <cstring>

namespace HhmProfile {

namespace {

// An emission line is read as two leading words and 20 scores; whatever follows on the line is not
// split off.
const size_t MAX_WORDS = 22;

// Line cursor over the entry text, never reading past its end.
struct Lines {
    const char *pos;
    const char *end;

    // A zero byte ends the text as well, even when length reaches further.
    bool atEnd() const { return pos >= end || *pos == '\0'; }
    size_t lineLength() const {
        const char *nl = static_cast<const char *>(memchr(pos, '\n', end - pos));
        return (nl == NULL ? end : nl) - pos;
    }
    void next() {
        const char *nl = static_cast<const char *>(memchr(pos, '\n', end - pos));
        pos = (nl == NULL) ? end : nl + 1;
    }
    // The remaining length is checked before the comparison, so a prefix longer than the rest of
    // the text is no match and nothing past end is read.
    bool startsWith(const char *prefix) const {
        size_t n = strlen(prefix);
        return static_cast<size_t>(end - pos) >= n && memcmp(pos, prefix, n) == 0;
    }
    // Moves to the next line that starts with prefix (this one included).
    bool findLine(const char *prefix) {
        while (!atEnd() && !startsWith(prefix)) {
            next();
        }
        return !atEnd();
    }
};

// The words point into the line and have no terminator, so each is valid only together with its
// length. A carriage return counts as a blank, which lets files with CRLF line ends through.
size_t splitWords(const char *line, size_t length, const char **words, size_t *lengths) {
    size_t n = 0;
    size_t i = 0;
    while (i < length && n < MAX_WORDS) {
        while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            i++;
        }
        if (i == length) {
            break;
        }
        size_t start = i;
        while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            i++;
        }
        words[n] = line + start;
        lengths[n] = i - start;
        n++;
    }
    return n;
}

// Optional '-' and decimal digits; false when no digit follows the sign.
bool readSignedDigits(const char *word, size_t length, long long &value) {
    size_t i = 0;
    int sign = 1;
    if (i < length && word[i] == '-') {
        sign = -1;
        i++;
    }
    if (i >= length || word[i] < '0' || word[i] > '9') {
        return false;
    }
    long long v = 0;
    for (; i < length && word[i] >= '0' && word[i] <= '9'; i++) {
        // Once v has reached 10^12 further digits are consumed but ignored, so v stays below 10^13
        // and cannot overflow however long the word is.
        if (v < 1000000000000LL) {
            v = v * 10 + (word[i] - '0');
        }
    }
    value = sign * v;
    return true;
}

} // namespace

// frexpf splits p into m * 2^e with m from 0.5 to below 1, so x lies in 32 ... 63. For p = 0.3, m
// = 0.6 and e = -1 give exponent 5 and x = 38, hence 5 * 32 + 6 + 1 = 167. The input must be above
// zero: 0 would come out as 161, so readEmission handles it beforehand.
int encodeProbability(float p) {
    int e = 0;
    float m = frexpf(p, &e);
    int exponent = e + 6;
    int x = static_cast<int>(m * 64.0f);
    if (exponent > 7) {
        return TOO_LARGE;
    }
    if (exponent < -4) {
        return 1;
    }
    // Small values lose their implicit leading bit and are shifted right instead, as in denormal
    // floats. For p = 0.01, exponent 0 and x = 40 give 20 + 1 = 21, below the 33 where the next
    // range starts.
    if (exponent <= 0) {
        return ((x >> (1 - exponent)) & 31) + 1;
    }
    // The top step, exponent 7 with x = 63, gives 256 and wraps to 0. Values from 1.96875 up to 2
    // are therefore reported as too large.
    int byte = (exponent * 32 + (x - 32) + 1) % 256;
    return byte == 0 ? TOO_LARGE : byte;
}

Emission readEmission(const char *word, size_t length) {
    if (length > 0 && word[0] == '*') {
        return {0.0f, 1};
    }
    long long v = 0;
    // A word that starts with 0 means a score of zero, so p = 1. A word that cannot be read is
    // treated the same way.
    if ((length > 0 && word[0] == '0') || !readSignedDigits(word, length, v)) {
        return {1.0f, encodeProbability(1.0f)};
    }
    float h = static_cast<float>(v) / 1000.0f;
    // Extreme scores are settled before the power is taken: h is -log2(p), so a very negative one
    // is too large a probability and a very high one counts as zero.
    if (h <= -128.0f) {
        return {0.0f, TOO_LARGE};
    }
    if (h >= 125.0f) {
        return {0.0f, 1};
    }
    float p = fastPow2(-h);
    if (std::isnan(p) || p <= 0.0f) {
        return {0.0f, 1};
    }
    if (p >= 2.0f) {
        return {p, TOO_LARGE};
    }
    return {p, encodeProbability(p)};
}

unsigned char neffByte(const char *word, size_t length) {
    long long v = 0;
    if (!readSignedDigits(word, length, v)) {
        return 1;
    }
    return PSSMCalculator::neffToByte(static_cast<float>(v) / 1000.0f);
}

Result convert(const char *text, size_t length, BaseMatrix &matrix, std::string &master, std::string &header,
               std::string &records) {
    Result result = {true, std::string(), 0, 0};
    // Returns a copy of result with the reason set. The output strings keep what was gathered up
    // to that point, so a caller must test ok before using them.
    auto fail = [&result](const char *what) {
        result.ok = false;
        result.error = what;
        return result;
    };
    records.clear();
    master.clear();
    header.clear();
    Lines lines = {text, text + length};

    if (!lines.findLine("NAME")) {
        return fail("no NAME line");
    }
    size_t nameLength = lines.lineLength();
    if (nameLength > 6) {
        header.assign(lines.pos + 6, nameLength - 6);
    }
    header.push_back('\n');
    lines.next();

    if (!lines.findLine(">Consensus")) {
        return fail("no >Consensus line");
    }
    lines.next();
    // The first sequence after the consensus is the master; the sequences behind it are passed
    // over by the search for the # line.
    if (!lines.findLine(">")) {
        return fail("no master sequence after the consensus");
    }
    lines.next();
    while (!lines.atEnd() && !lines.startsWith(">") && !lines.startsWith("#")) {
        size_t n = lines.lineLength();
        for (size_t i = 0; i < n; i++) {
            if (lines.pos[i] != '\r') {
                master.push_back(lines.pos[i]);
            }
        }
        lines.next();
    }
    if (!lines.findLine("#")) {
        return fail("no # line before the HMM");
    }
    // Skips the # line itself and the four lines after it, which leaves the cursor on the first
    // emission line.
    for (int skip = 0; skip < 5 && !lines.atEnd(); skip++) {
        lines.next();
    }

    const int xCode = matrix.letterToCode[static_cast<unsigned char>('X')];
    const char *words[MAX_WORDS];
    size_t lengths[MAX_WORDS];
    size_t state = 0;
    while (true) {
        if (lines.atEnd()) {
            return fail("no // terminator");
        }
        size_t n = lines.lineLength();
        if ((n > 0 && lines.pos[0] == '/') || (n > 1 && lines.pos[1] == '/')) {
            break;
        }
        // Guards the master[state] access below. The opposite case, fewer states than residues, is
        // accepted.
        if (state >= master.size()) {
            return fail("more match states than master sequence residues");
        }
        size_t count = splitWords(lines.pos, n, words, lengths);
        if (count < MAX_WORDS) {
            return fail("an emission line with fewer than 20 scores");
        }
        float probabilities[20];
        for (size_t a = 0; a < 20; a++) {
            Emission em = readEmission(words[a + 2], lengths[a + 2]);
            if (em.encoded == TOO_LARGE) {
                result.ok = false;
                result.error = "score too large";
                // The offset this score would have had in records: score 3 of state 2 gives 2 * 25
                // + 3 = 53.
                result.badScoreOffset = state * RECORD_SIZE + a;
                result.badScoreValue = -128;
                return result;
            }
            probabilities[a] = em.probability;
        }
        // The consensus is the residue with the largest excess over its background probability,
        // the first one on a tie. It stays X when none exceeds its background. Score column a is
        // used directly as residue code a, so the matrix must number its first 20 codes in column
        // order.
        int consensus = xCode;
        float best = 0.0f;
        for (int a = 0; a < 20; a++) {
            float d = probabilities[a] - static_cast<float>(matrix.getBackgroundProb(a));
            if (d > best) {
                best = d;
                consensus = a;
            }
        }
        // Log-odds at bit factor 8, as the profile commands store them.
        char scores[20];
        PSSMCalculator::computeLogPSSM(&matrix, scores, probabilities, 8.0f, 1, 0.0f);
        records.append(scores, 20);
        int residue = matrix.letterToCode[static_cast<unsigned char>(master[state])];
        // Code 255 marks a letter the matrix does not know; it is stored as X.
        records.push_back(static_cast<char>(residue == 255 ? xCode : residue));
        records.push_back(static_cast<char>(consensus));

        lines.next();
        if (lines.atEnd()) {
            return fail("no transition line after an emission line");
        }
        // Overwrites words and lengths, so the emission line must be fully used by now. The eighth
        // word of this line is the Neff score.
        size_t tcount = splitWords(lines.pos, lines.lineLength(), words, lengths);
        records.push_back(static_cast<char>(tcount >= 8 ? neffByte(words[7], lengths[7]) : 1));
        records.push_back('\0');
        records.push_back('\0');
        lines.next();
        // A state takes three lines: emissions, transitions and one that is skipped unread. If the
        // text ends here, the next round reports the missing terminator.
        if (!lines.atEnd()) {
            lines.next();
        }
        state++;
    }
    return result;
}

} // namespace HhmProfile
