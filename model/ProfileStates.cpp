// Loading of the profile-state libraries and the scores built on them. Library text:
//   "ContextLibrary", "SIZE\t<n>", "LENG\t1", then per state a "ContextProfile"
//   record (optional NAME, PRIOR, optional COLOR, ISLOG, LENG, ALPH 20, a PROBS
//   header and "1 v1 .. v20" with p = 2^(-v/1000)) closed by "//".
// Libraries whose priors are all 0 get priors proportional to sum_a p(a) bg(a).
#include "ProfileStates.h"

#include "ContextLibrary.h"
#include "Debug.h"
#include "FastMath.h"
#include "Util.h"
#include "embedded_data.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The row comes back zeroed, so entries that a failed parse does not reach, and padding at the end
// of a row, read as 0. Release it with free, not delete.
float *alignedRow(size_t floats) {
    float *row = static_cast<float *>(mem_align(32, floats * sizeof(float)));
    memset(row, 0, floats * sizeof(float));
    return row;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

// The pointers start as NULL because read begins with release, which must find nothing to free on
// the first call.
ProfileStates::ProfileStates(int size, double *pBack)
    : prior(NULL), background(NULL), alphSize(0), profiles(NULL), normalizedProfiles(NULL), discProfScores(NULL),
      allocatedRows(0) {
    const unsigned char *text = NULL;
    unsigned int length = 0;
    switch (size) {
    case 8:
        text = libPolished_8_lib;
        length = libPolished_8_lib_len;
        break;
    case 32:
        text = ExpOpt3_8_polished_cs32_lib;
        length = ExpOpt3_8_polished_cs32_lib_len;
        break;
    case 219:
        text = cs219_lib;
        length = cs219_lib_len;
        break;
    case 255:
        text = Library255_may17_lib;
        length = Library255_may17_lib_len;
        break;
    default:
        Debug(Debug::ERROR) << "Could not load library for alphabet size " << size << "\n";
        EXIT(EXIT_FAILURE);
    }
    // The background has to be filled before read runs, since both the fallback priors and the
    // state scores use it.
    background = static_cast<float *>(mem_align(32, 20 * sizeof(float)));
    for (size_t a = 0; a < 20; a++) {
        background[a] = static_cast<float>(pBack[a]);
    }
    // The explicit length builds the string without needing a terminating zero in the embedded
    // text.
    read(std::string(reinterpret_cast<const char *>(text), length));
}

ProfileStates::~ProfileStates() {
    release();
    free(background);
}

// Returns the object to its empty state, for the destructor as well as for a new read. The
// background is left alone because it does not come from the library text and the next read needs
// it.
void ProfileStates::release() {
    // Rows that were not reached are still null, which free accepts. discProfScores is NULL as a
    // whole when read returned before building it.
    for (size_t k = 0; k < allocatedRows; k++) {
        free(profiles[k]);
        free(normalizedProfiles[k]);
        if (discProfScores != NULL) {
            free(discProfScores[k]);
        }
    }
    // The pointer tables come from new[] and the rows and prior from mem_align, hence the two
    // kinds of release.
    delete[] profiles;
    delete[] normalizedProfiles;
    delete[] discProfScores;
    free(prior);
    profiles = NULL;
    normalizedProfiles = NULL;
    discProfScores = NULL;
    prior = NULL;
    allocatedRows = 0;
    alphSize = 0;
    names.clear();
    colors.clear();
}

// Parses the header, then the states, then scales the priors to a sum of 1, and last fills the
// state-against-state scores. That order matters: the scores need the finished profiles, and
// discretize needs both scores and priors.
int ProfileStates::read(std::string libraryData) {
    // Reading again replaces the library.
    release();
    std::stringstream in(libraryData);
    if (reader.StreamStartsWith(in, "ContextLibrary") == false) {
        Debug(Debug::WARNING) << "LibraryData does not start with ContextLibrary"
                              << "!\n";
        return -1;
    }
    std::string line = reader.getline(in);
    if (line.empty() == false) {
        const int size = reader.ReadInt(line.c_str(), "SIZE", "Unable to parse context library 'SIZE'!");
        alphSize = size > 0 ? static_cast<size_t>(size) : 0;
    }
    line = reader.getline(in);
    if (line.empty() == false) {
        reader.ReadInt(line.c_str(), "LENG", "Unable to parse context library 'LENG'!");
    }

    // The trailing parentheses set the slots to null, so release can run even if parsing stops
    // part-way.
    profiles = new float *[alphSize]();
    normalizedProfiles = new float *[alphSize]();
    prior = static_cast<float *>(mem_align(32, std::max<size_t>(alphSize, 1) * sizeof(float)));
    memset(prior, 0, std::max<size_t>(alphSize, 1) * sizeof(float));
    allocatedRows = alphSize;

    float total = 0.0f;
    size_t i = 0;
    for (; i < alphSize && in.good(); i++) {
        profiles[i] = alignedRow(20);
        normalizedProfiles[i] = alignedRow(20);
        readProfile(in, profiles[i], normalizedProfiles[i], prior[i]);
        total += prior[i];
    }
    // A zero total means that no state brought a prior. If the stream is also no longer good, i is
    // reset so that the size check below rejects a non-empty library.
    if (total == 0.0f) {
        if (in.good() == false) {
            i = 0;
        } else {
            // No priors in the text: weight each state by its overlap with the background.
            for (size_t k = 0; k < alphSize; k++) {
                float overlap = 0.0f;
                for (size_t a = 0; a < 20; a++) {
                    overlap += profiles[k][a] * background[a];
                }
                prior[k] = prior[k] + overlap;
            }
            // The total has to be summed again from the new priors, or the division below would
            // use 0.
            total = 0.0f;
            for (size_t k = 0; k < alphSize; k++) {
                total += prior[k];
            }
        }
    }
    if (i < alphSize) {
        Debug(Debug::WARNING) << "Serialized context library should have " << alphSize << " profiles but actually has "
                              << i << "\n";
        return -1;
    }
    for (size_t k = 0; k < alphSize; k++) {
        prior[k] = prior[k] / total;
    }

    // Rows are rounded up to a multiple of 8 floats, which is 32 bytes: 219 states give 224
    // entries, 255 give 256. The extra entries stay 0.
    const size_t rowSize = ((alphSize + 7) / 8) * 8;
    discProfScores = new float *[alphSize]();
    for (size_t j = 0; j < alphSize; j++) {
        discProfScores[j] = alignedRow(std::max<size_t>(rowSize, 8));
        // Row j is the score vector of state j against the whole library, the reference that
        // discretize compares a column with.
        for (size_t k = 0; k < alphSize; k++) {
            discProfScores[j][k] = score(j, k);
        }
    }
    return 0;
}

// Reads one record into rows supplied by the caller and appends one name and one colour, so both
// lists follow the order of the states. Values are stored as they are parsed, so a return of -1
// can leave the rows partly or fully written.
int ProfileStates::readProfile(std::stringstream &in, float *profile, float *normalizedProfile, float &statePrior) {
    if (reader.StreamStartsWith(in, "ContextProfile") == false) {
        Debug(Debug::WARNING) << "Stream does not start with class id 'ContextProfile'!\n";
        return -1;
    }
    std::string line = reader.getline(in);
    // For an optional field the next line is fetched just when the field is present. Otherwise the
    // line already read serves the next field.
    if (line.find("NAME") != std::string::npos) {
        names.push_back(reader.ReadString(line.c_str(), "NAME", "Unable to parse context profile 'NAME'!"));
        line = reader.getline(in);
    } else {
        names.push_back("0");
    }
    statePrior =
        static_cast<float>(reader.ReadDouble(line.c_str(), "PRIOR", "Unable to parse context profile 'PRIOR'!"));
    line = reader.getline(in);
    if (line.find("COLOR") != std::string::npos) {
        const std::string value = reader.ReadString(line.c_str(), "COLOR", "Unable to parse context profile 'COLOR'!");
        const std::vector<std::string> tokens = reader.tokenize(value.c_str(), ',');
        // Missing components count as 0.
        double rgb[3] = {0.0, 0.0, 0.0};
        for (size_t c = 0; c < 3 && c < tokens.size(); c++) {
            rgb[c] = strtod(tokens[c].c_str(), NULL);
        }
        colors.push_back(Color{rgb[0], rgb[1], rgb[2]});
        line = reader.getline(in);
    } else {
        colors.push_back(Color{0.0, 0.0, 0.0});
    }
    // ISLOG and LENG are parsed but their values are dropped; the numbers below are decoded as
    // scaled logarithms in either case.
    reader.ReadBool(line.c_str(), "ISLOG", "Unable to parse context profile 'ISLOG'!");
    line = reader.getline(in);
    reader.ReadInt(line.c_str(), "LENG", "Unable to parse context profile 'LENG'!");
    line = reader.getline(in);
    const int alph = reader.ReadInt(line.c_str(), "ALPH", "Unable to parse context profile 'ALPH'!");
    if (alph != 20) {
        Debug(Debug::WARNING) << "Alphabet size of serialized context profile should be " << 20 << " but is actually "
                              << alph << "!\n";
        return -1;
    }
    line = reader.getline(in);
    if (line.find("PROBS") == std::string::npos) {
        Debug(Debug::WARNING) << "Cannot find the probabilities of the state in the file !\n";
        return -1;
    }
    line = reader.getline(in);
    const char *pos = line.c_str();
    // Steps over leading blanks, the row number in front of the values, and the blanks after it,
    // so that pos stands on the first value.
    while (isBlank(*pos)) {
        pos++;
    }
    while (*pos != '\0' && !isBlank(*pos)) {
        pos++;
    }
    while (isBlank(*pos)) {
        pos++;
    }
    for (size_t j = 0; j < 20; j++) {
        if (*pos == '\0') {
            Debug(Debug::WARNING) << "Context profile should have " << 20 << " columns but actually has " << (j + 1)
                                  << "!\n";
            return -1;
        }
        const float value = static_cast<float>(strtod(pos, NULL));
        // A value of 1000 becomes 2^-1 = 0.5 and 0 becomes 1. columnToCode moves the value from
        // the library's column order to the residue code, the order in which background is
        // indexed.
        profile[ContextLibrary::columnToCode[j]] = fastPow2(-value / 1000.0f);
        while (*pos != '\0' && !isBlank(*pos)) {
            pos++;
        }
        while (isBlank(*pos)) {
            pos++;
        }
    }
    // Scales the copy to Euclidean length 1, so the dot product of two such rows is the cosine of
    // their angle.
    float squares = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        squares += profile[a] * profile[a];
    }
    const float norm = sqrtf(squares);
    for (size_t a = 0; a < 20; a++) {
        normalizedProfile[a] = profile[a] / norm;
    }
    if (reader.StreamStartsWith(in, "//") == false) {
        Debug(Debug::WARNING) << "Expected end of profile description!\n";
        return -1;
    }
    return 0;
}

float ProfileStates::score(const float *x, const float *y) {
    float sum = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        sum += x[a] * y[a] / background[a];
    }
    return fastLog2(sum);
}

float ProfileStates::score(const float *column, size_t state) {
    return score(column, profiles[state]);
}

float ProfileStates::score(size_t stateI, size_t stateK) {
    return score(profiles[stateI], profiles[stateK]);
}

// Zero for identical columns and symmetric in x and y. With a uniform background, a one-residue
// column and a uniform column give 4.32 + 0 - 2 * 0 = 4.32.
float ProfileStates::distance(const float *x, const float *y) {
    return score(x, x) + score(y, y) - 2 * score(x, y);
}

// In bits: 0 for a single residue, about 4.32 for a uniform column. A zero entry adds 0 as long as
// fastLog2 returns a finite number for it.
float ProfileStates::entropy(const float *column) {
    float sum = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        sum += -column[a] * fastLog2(column[a]);
    }
    return sum;
}

// Compares score vectors, not probabilities: the column is scored against each state, and the
// state whose own score vector differs least wins. Every column costs alphSize squared steps.
void ProfileStates::discretize(const float *columns, size_t n, std::string &out) {
    std::vector<float> scores(alphSize);
    for (size_t i = 0; i < n; i++) {
        const float *column = columns + i * 20;
        for (size_t k = 0; k < alphSize; k++) {
            scores[k] = score(column, k);
        }
        float best = FLT_MAX;
        size_t chosen = 0;
        for (size_t j = 0; j < alphSize; j++) {
            const float *reference = discProfScores[j];
            float distanceSum = 0.0f;
            for (size_t k = 0; k < alphSize; k++) {
                const float diff = scores[k] - reference[k];
                // The prior makes differences on common states count more: a difference of 2 adds
                // 2 at prior 0.5 but 0.04 at prior 0.01.
                distanceSum += prior[k] * (diff * diff);
            }
            // The strict comparison keeps the lowest index on a tie.
            if (distanceSum < best) {
                best = distanceSum;
                chosen = j;
            }
        }
        // Indices go up to 254, so the byte must be read back as unsigned char. State 0 is a zero
        // byte, so the length must come from the string, not from a terminator.
        out.push_back(static_cast<char>(chosen));
    }
}

void ProfileStates::discretizeCs219(const float *columns, size_t n, std::string &out) {
    for (size_t i = 0; i < n; i++) {
        const float *column = columns + i * 20;
        // Scores can be negative, so the search starts from the lowest float rather than from 0.
        float best = -FLT_MAX;
        size_t chosen = 0;
        for (size_t j = 0; j < alphSize; j++) {
            const float value = prior[j] * score(column, j);
            if (value > best) {
                best = value;
                chosen = j;
            }
        }
        out.push_back(static_cast<char>(chosen));
    }
}

// Averages over the states, by prior, the log of the largest ratio to the background, which is the
// best score a column can reach against that state, and relates it to the background entropy.
float ProfileStates::getScoreNormalization() {
    float expected = 0.0f;
    for (size_t k = 0; k < alphSize; k++) {
        // The tiny positive start value keeps the argument of the logarithm above zero.
        float ratio = FLT_MIN;
        for (size_t a = 0; a < 20; a++) {
            const float r = profiles[k][a] / background[a];
            if (r > ratio) {
                ratio = r;
            }
        }
        expected += prior[k] * fastLog2(ratio);
    }
    float backgroundEntropy = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        backgroundEntropy += -background[a] * fastLog2(background[a]);
    }
    const float quotient = expected / backgroundEntropy;
    // Moves the quotient halfway towards 1: 0.8 becomes 0.9, and the text printed is 1/0.9 =
    // 1.111111.
    const float norm = static_cast<float>((static_cast<double>(quotient) - 1.0) * 0.5 + 1.0);
    char text[64];
    snprintf(text, sizeof(text), "%f", static_cast<double>(1.0f / norm));
    Debug(Debug::INFO) << "Score normalization : " << text << "\n";
    return 1.0f;
}
