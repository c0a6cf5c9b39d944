// Rendering option lists into parameter strings (how a workflow hands its
// options to each step), the base64 coding of values with shell-special
// characters, byte sizes as text, the run hash that names a workflow's run
// directory, and the resolution of the matrix options into embedded matrices.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "Application.h"
#include "MatrixText.h"
#include "Debug.h"
#include "Parameters.h"

namespace {
// Renders options into text and derives the run hash from that text. createParameterString picks a
// rendering by each descriptor's type; text and matrix values go through shellSafe, byte sizes
// through ByteParser::format. hashParameter joins the result with file names, file states, the
// version and the pass-through arguments, so a change in the rendering also changes the hash.
// initMatrices rewrites subMat and seedSubMat in place, which is why rendering takes them back to
// their names through matrixNames. The base64 coder and decoder share this table, where a
// character's position is its six-bit value.
const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// strchr also finds the terminating zero, which would give 64, outside the six-bit range, hence
// the separate test. Characters outside the alphabet count as 0, the same as 'A', so the caller
// gets no sign of them.
int base64Value(char c) {
    const char *at = (c == '\0') ? nullptr : strchr(BASE64_ALPHABET, c);
    return at != nullptr ? static_cast<int>(at - BASE64_ALPHABET) : 0;
}

// The base64 alphabet, '=' and ':' share nothing with this set, so an encoded value needs no
// further encoding.
const char SPECIAL_CHARACTERS[] = " \n\t[]{}^$?|.~!*<>&";

bool holdsSpecialCharacter(const std::string &text) {
    return text.find_first_of(SPECIAL_CHARACTERS) != std::string::npos;
}

// The "b64:" prefix tells the reader that the rest is encoded: "a b" becomes "b64:YSBi", while
// "abc" passes unchanged.
std::string shellSafe(const std::string &text) {
    return holdsSpecialCharacter(text) ? "b64:" + base64_encode(text.data(), static_cast<int>(text.size())) : text;
}
} // namespace

std::string base64_encode(const void *data, int length) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give (6 / 3) * 4 = 8.
    out.reserve(((length + 2) / 3) * 4);
    int i = 0;
    // Stops with i on the first byte that does not fill a group of three, so the branches below
    // see 0, 1 or 2 bytes left.
    for (; i + 2 < length; i += 3) {
        unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += BASE64_ALPHABET[(group >> 18) & 63];
        out += BASE64_ALPHABET[(group >> 12) & 63];
        out += BASE64_ALPHABET[(group >> 6) & 63];
        out += BASE64_ALPHABET[group & 63];
    }
    // One byte fills two characters, the low four bits of the second being zero: "M" becomes
    // "TQ==".
    if (length - i == 1) {
        unsigned int group = bytes[i] << 16;
        out += BASE64_ALPHABET[(group >> 18) & 63];
        out += BASE64_ALPHABET[(group >> 12) & 63];
        out += "==";
    } else if (length - i == 2) {
        // Two bytes fill three characters: "Ma" becomes "TWE=".
        unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += BASE64_ALPHABET[(group >> 18) & 63];
        out += BASE64_ALPHABET[(group >> 12) & 63];
        out += BASE64_ALPHABET[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64_decode(const char *text, int length) {
    std::string out;
    // The padding test reads the last two characters, so a shorter text decodes to nothing.
    if (length < 2) {
        return out;
    }
    int padding = 0;
    if (text[length - 1] == '=') {
        padding = 1;
        if (text[length - 2] == '=') {
            padding = 2;
        }
    }
    // Leaving the padding out of the count keeps a padded group away from the full-group loop:
    // "TWFuTQ==" has (8 - 2) / 4 = 1 full group, and "TQ==" is left to the tail.
    const int groups = (length - padding) / 4;
    int i = 0;
    for (int g = 0; g < groups; ++g, i += 4) {
        unsigned int value = (base64Value(text[i]) << 18) | (base64Value(text[i + 1]) << 12) |
                             (base64Value(text[i + 2]) << 6) | base64Value(text[i + 3]);
        out += static_cast<char>((value >> 16) & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
        out += static_cast<char>(value & 0xFF);
    }
    // The tail is decoded by its padding: one '=' stands for two bytes, two for one byte. The
    // bounds on i keep the reads inside the text.
    if (padding == 1 && i + 3 <= length) {
        unsigned int value =
            (base64Value(text[i]) << 18) | (base64Value(text[i + 1]) << 12) | (base64Value(text[i + 2]) << 6);
        out += static_cast<char>((value >> 16) & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    } else if (padding == 2 && i + 2 <= length) {
        unsigned int value = (base64Value(text[i]) << 18) | (base64Value(text[i + 1]) << 12);
        out += static_cast<char>((value >> 16) & 0xFF);
    }
    return out;
}

// Writes bytes only on success; on false the caller's value is unchanged.
bool ByteParser::parse(const std::string &text, size_t &bytes) {
    if (text.empty()) {
        return false;
    }
    const char last = text.back();
    std::string number = text;
    // Without a unit the number counts mebibytes, so "100" gives 104857600 bytes.
    size_t multiplier = 1048576;
    if (last < '0' || last > '9') {
        number = text.substr(0, text.size() - 1);
        switch (last) {
        case 'B':
        case 'b':
            multiplier = 1;
            break;
        case 'K':
        case 'k':
            multiplier = 1024;
            break;
        case 'M':
        case 'm':
            multiplier = 1048576;
            break;
        case 'G':
        case 'g':
            multiplier = 1073741824;
            break;
        case 'T':
        case 't':
            multiplier = 1099511627776UL;
            break;
        default:
            return false;
        }
    }
    // Refuses a unit without a number, and also signs and blanks, which strtoull would accept: it
    // would wrap "-1" to a huge value.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char *end = nullptr;
    unsigned long long value = strtoull(number.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0') {
        return false;
    }
    // Every size that fits 64 bits is a size, 4294967295 bytes included.
    if (value != 0 && value > SIZE_MAX / multiplier) {
        // Dividing first avoids an overflowing product. With a 64-bit size_t and unit G the limit
        // is 17179869183, so "17179869184G" is refused.
        return false;
    }
    bytes = static_cast<size_t>(value) * multiplier;
    return true;
}

std::string ByteParser::format(size_t bytes, char unit, char accuracy) {
    static const char UNITS[] = {'T', 'G', 'M', 'K'};
    static const unsigned int SHIFTS[] = {40, 30, 20, 10};
    const bool lossy = (accuracy == 'l');
    if (unit == 'a') {
        if (bytes == 0) {
            return "0";
        }
        // Goes from the largest unit down. Exact mode takes a unit only when it divides the size
        // evenly: 3145728 gives "3M" and 1536 gives "1536B", where lossy mode gives "1K".
        for (int u = 0; u < 4; ++u) {
            const size_t size = size_t(1) << SHIFTS[u];
            if (bytes >= size && (lossy || bytes % size == 0)) {
                return SSTR(bytes >> SHIFTS[u]) + UNITS[u];
            }
        }
        // The B is needed because parse reads a bare number as mebibytes.
        return SSTR(bytes) + "B";
    }
    unsigned int shift;
    switch (unit) {
    case 'B':
    case 'b':
        shift = 0;
        break;
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    case 'T':
    case 't':
        shift = 40;
        break;
    default:
        Debug(Debug::ERROR) << "Invalid unit " << unit << " for format conversion given\n";
        EXIT(EXIT_FAILURE);
    }
    // A fixed unit rounds down whatever the accuracy: 1536 in 'K' gives "1K". Less than one unit
    // gives a bare "0".
    if (bytes >= (size_t(1) << shift) && bytes != 0) {
        return SSTR(bytes >> shift) + unit;
    }
    return SSTR(bytes >> shift);
}

// %g keeps six significant digits and switches to an exponent for very small or large values:
// 0.001 stays "0.001", 1234567 becomes "1.23457e+06".
std::string formatReal(double value) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// The two matrix names of a matrix option, without any embedded matrix text.
std::string matrixNames(const MultiParam<NuclAA<std::string>> &matrices) {
    // The names go into a temporary, so the option keeps any matrix text that initMatrices put
    // there.
    MultiParam<NuclAA<std::string>> names(
        NuclAA<std::string>(MatrixText::unserializeName(matrices.values.first.c_str()),
                            MatrixText::unserializeName(matrices.values.second.c_str())));
    return MultiParam<NuclAA<std::string>>::format(names);
}

// Each option adds its name and value with a space after both, as in "--threads 8 ". With onlySet,
// options whose wasSet is false are left out.
std::string Parameters::createParameterString(const std::vector<QuelmoParameter *> &options, bool onlySet) {
    std::string out;
    // A list may hold an option twice (clusterUpdate); written twice, the
    // receiving step would refuse it as a duplicate.
    std::vector<bool> written(registry.size(), false);
    for (const QuelmoParameter *option : options) {
        // The MPI runner is never written, so changing that option alone leaves the run hash as it
        // was.
        if (option->uniqid == PARAM_MPI_RUNNER.uniqid || (onlySet && !option->wasSet)) {
            continue;
        }
        // The unique id indexes the flags, which are sized by the registry; an option with an id
        // outside that range is written without the duplicate check.
        if (option->uniqid >= 0 && static_cast<size_t>(option->uniqid) < written.size()) {
            if (written[option->uniqid]) {
                continue;
            }
            written[option->uniqid] = true;
        }
        // The value is an untyped pointer, so this type decides the cast; a descriptor must name
        // the type its member really has.
        const std::type_info &type = *option->type;
        std::string value;
        if (type == typeid(int)) {
            value = SSTR(*static_cast<const int *>(option->value));
        } else if (type == typeid(size_t)) {
            value = SSTR(*static_cast<const size_t *>(option->value));
        } else if (type == typeid(ByteParser)) {
            // ByteParser is just a type tag here: the member is a size_t. The exact format lets
            // parse get the same byte count back.
            value = ByteParser::format(*static_cast<const size_t *>(option->value), 'a', 'h');
        } else if (type == typeid(float)) {
            value = formatReal(*static_cast<const float *>(option->value));
        } else if (type == typeid(double)) {
            value = formatReal(*static_cast<const double *>(option->value));
        } else if (option->uniqid == PARAM_SUB_MAT.uniqid || option->uniqid == PARAM_SEED_SUB_MAT.uniqid) {
            // Tested by id ahead of the general branch for text pairs, which would write out the
            // whole embedded matrix.
            value = shellSafe(matrixNames(*static_cast<const MultiParam<NuclAA<std::string>> *>(option->value)));
        } else if (type == typeid(std::string)) {
            const std::string &text = *static_cast<const std::string *>(option->value);
            if (text.empty()) {
                // An empty value left out would come back as the receiver's
                // default; one that was given, or whose default is not empty,
                // travels as the empty base64 text.
                auto def = textDefaults.find(option->uniqid);
                // An option without a recorded default counts as having an empty one.
                bool defaultEmpty = def == textDefaults.end() || def->second.empty();
                if (defaultEmpty && !option->wasSet) {
                    continue;
                }
                value = "b64:";
            } else {
                value = shellSafe(text);
            }
        } else if (type == typeid(bool)) {
            value = *static_cast<const bool *>(option->value) ? "1" : "0";
        } else if (type == typeid(MultiParam<NuclAA<std::string>>)) {
            value = shellSafe(MultiParam<NuclAA<std::string>>::format(
                *static_cast<const MultiParam<NuclAA<std::string>> *>(option->value)));
        } else if (type == typeid(MultiParam<NuclAA<int>>)) {
            value = MultiParam<NuclAA<int>>::format(*static_cast<const MultiParam<NuclAA<int>> *>(option->value));
        } else if (type == typeid(MultiParam<NuclAA<float>>)) {
            value = MultiParam<NuclAA<float>>::format(*static_cast<const MultiParam<NuclAA<float>> *>(option->value));
        } else if (type == typeid(MultiParam<SeqProf<int>>)) {
            value = MultiParam<SeqProf<int>>::format(*static_cast<const MultiParam<SeqProf<int>> *>(option->value));
        } else if (type == typeid(MultiParam<PseudoCounts>)) {
            value = MultiParam<PseudoCounts>::format(*static_cast<const MultiParam<PseudoCounts> *>(option->value));
        } else {
            Debug(Debug::ERROR) << "Wrong parameter type. Please inform the developers!\n";
            EXIT(EXIT_FAILURE);
        }
        out.append(option->name);
        out.append(" ");
        out.append(value);
        out.append(" ");
    }
    return out;
}

// Size and modification time of a file (or of its .index when the data is
// split and the plain name does not exist).
static void appendFileState(std::string &buffer, const std::string &path) {
    if (path == "stdin") {
        return;
    }
    struct stat st;
    // The index is tried only when the plain name fails. If both fail nothing is added, and the
    // name alone stands for the file in the hash.
    if (::stat(path.c_str(), &st) == 0 || ::stat((path + ".index").c_str(), &st) == 0) {
        buffer.append(SSTR(static_cast<long long>(st.st_size)));
        buffer.append(SSTR(static_cast<long long>(st.st_mtime)));
    }
}

size_t Parameters::hashParameter(const std::vector<DbType> &dbTypes, const std::vector<std::string> &fileNames,
                                 const std::vector<QuelmoParameter *> &options) {
    std::string buffer;
    buffer.reserve(1024);
    // Arguments are matched to descriptors the way the positional checks do:
    // a variadic descriptor takes every surplus argument. Each input, also
    // every file of a variadic input and inputs behind it, adds its size and
    // time, so that a changed input never resumes a stale run directory.
    size_t variadic = dbTypes.size();
    for (size_t i = 0; i < dbTypes.size(); ++i) {
        if (dbTypes[i].needs & DbNeed::Variadic) {
            variadic = i;
            break;
        }
    }
    // The comparison keeps the unsigned difference from wrapping when there are fewer files than
    // descriptors.
    const size_t surplus = fileNames.size() > dbTypes.size() ? fileNames.size() - dbTypes.size() : 0;
    for (size_t j = 0; j < fileNames.size(); ++j) {
        buffer.append(fileNames[j]);
        size_t descriptor = j;
        if (variadic < dbTypes.size() && j > variadic) {
            // With 3 descriptors, the first variadic, and 5 files, surplus is 2: files 0 to 2 map
            // to descriptor 0, file 3 to 1 and file 4 to 2.
            descriptor = (j <= variadic + surplus) ? variadic : j - surplus;
        }
        if (descriptor < dbTypes.size() && dbTypes[descriptor].accessMode == DbAccess::Input) {
            appendFileState(buffer, fileNames[j]);
        }
    }
    // Options left at their defaults are rendered too, so a changed default also gives another
    // hash.
    buffer.append(createParameterString(options, false));
    buffer.append(version);
    for (int i = 0; i < passThroughCount; ++i) {
        buffer.append(passThroughArgs[i]);
    }
    uint64_t hash = 0;
    for (char c : buffer) {
        // The signed char cast gives bytes from 0x80 up the same value whether or not plain char
        // is signed. The unsigned sum wraps modulo 2^64; "ab" gives 97 * 31 + 98 = 3105.
        hash = hash * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    }
    return hash;
}

void Parameters::initMatrices() {
    if (substitutionMatrices.empty()) {
        return;
    }
    // Pointers into the members themselves, so the assignment below changes the option values. An
    // entry that matches no embedded name is left as given.
    std::string *entries[] = {&subMat.values.first, &subMat.values.second, &seedSubMat.values.first,
                              &seedSubMat.values.second};
    for (const EmbeddedMatrix &matrix : substitutionMatrices) {
        bool equal[4];
        bool any = false;
        for (int e = 0; e < 4; ++e) {
            equal[e] = (*entries[e] == matrix.name);
            any |= equal[e];
        }
        if (!any) {
            continue;
        }
        // The length is passed explicitly, so the embedded bytes need no terminating zero.
        std::string text(reinterpret_cast<const char *>(matrix.text), static_cast<size_t>(matrix.length));
        char *serialized = MatrixText::serialize(matrix.name, text);
        for (int e = 0; e < 4; ++e) {
            if (equal[e]) {
                *entries[e] = serialized;
            }
        }
        // The assignments copied the text into the strings, so the one buffer shared by all
        // matching entries is released once, after the last copy.
        free(serialized);
    }
}
