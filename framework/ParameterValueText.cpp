// The words for the option patterns of the catalogue; an option whose
// pattern is not listed is described by its value type.
#include "ParameterValueText.h"

#include <cstring>
#include <typeinfo>

#include "MultiParam.h"
#include "Parameters.h"

namespace {
struct PatternWords {
    const char *pattern;
    const char *words;
};

const PatternWords patternWords[] = {
    {"^[1-9]{1}[0-9]*$", "a whole number of at least 1"},
    {"^[0-9]{1}[0-9]*$", "a whole number of at least 0"},
    {"^[0-9]{1}[0-9]*", "a whole number of at least 0"},
    {"^(0|[1-9]{1}[0-9]*)$", "a whole number of at least 0"},
    {"^[0-9]*$", "a whole number of at least 0"},
    {"^(-1|0|[1-9]{1}[0-9]*)$", "-1 or a whole number of at least 0"},
    {"^-?[0-9]+", "a whole number"},
    {"^(0|1)$", "0 or 1"},
    {"^[0-9]*(\\.[0-9]+)?$", "a decimal number of at least 0"},
    {"^-?[0-9]*(\\.[0-9]+)?$", "a decimal number, negative or not"},
    {"^\\-*[0-9]*(\\.[0-9]+)?$", "a decimal number, negative or not"},
    {"^0(\\.[0-9]+)?|^1(\\.0+)?$", "a decimal number from 0.0 to 1.0"},
    {"^0(\\.[0-9]+)?|1(\\.0+)?$", "a decimal number from 0.0 to 1.0"},
    {"^([-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?)|[0-9]*(\\.[0-9]+)?$", "a number such as 0.001 or 1e-5"},
    {"^([-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?)|([0-9]*(\\.[0-9]+)?)$", "a number such as 0.001 or 1e-5"},
    {"^(0|[1-9]{1}[0-9]*(B|K|M|G|T)?)$",
     "0 or a size such as 100M or 2G (a whole number with an upper-case unit B, K, M, G or T; none means M)"},
};

// "^[a-b]{1}$" and "^[a-b]{1}": one digit from a to b.
bool digitRange(const char *pattern, char &low, char &high) {
    const size_t length = strlen(pattern);
    const bool shape = (length == 9 || (length == 10 && pattern[9] == '$')) && strncmp(pattern, "^[", 2) == 0 &&
                       pattern[3] == '-' && strncmp(pattern + 5, "]{1}", 4) == 0;
    if (!shape || pattern[2] < '0' || pattern[2] > '9' || pattern[4] < pattern[2] || pattern[4] > '9') {
        return false;
    }
    low = pattern[2];
    high = pattern[4];
    return true;
}

// Two-part values: one value for both parts, or both parts by their tags
// (aa and nucl, seq and prof, ...).
template <typename T> std::string twinValueText(const std::string &part) {
    return part + " for both parts, or " + T::constFirst + ":VALUE," + T::constSecond +
           ":VALUE with " + part + " each";
}
} // namespace

// The words of the pattern, or an empty text when it is not listed.
static std::string patternText(const char *pattern) {
    for (const PatternWords &entry : patternWords) {
        if (strcmp(entry.pattern, pattern) == 0) {
            return entry.words;
        }
    }
    char low = 0;
    char high = 0;
    if (digitRange(pattern, low, high)) {
        if (high == low + 1) {
            return std::string(1, low) + " or " + std::string(1, high);
        }
        return std::string("a whole number from ") + low + " to " + high;
    }
    return "";
}

std::string acceptedValueText(const QuelmoParameter &option) {
    const std::type_info &type = *option.type;
    // The two-part options keep their pattern for the help text only; it
    // describes one part.
    const std::string words = patternText(option.regex);
    const auto part = [&words](const char *fallback) { return words.empty() ? std::string(fallback) : words; };
    if (type == typeid(MultiParam<NuclAA<int>>)) {
        return twinValueText<NuclAA<int>>(part("a whole number"));
    }
    if (type == typeid(MultiParam<NuclAA<float>>)) {
        return twinValueText<NuclAA<float>>(part("a number"));
    }
    if (type == typeid(MultiParam<PseudoCounts>)) {
        return twinValueText<PseudoCounts>(part("a number"));
    }
    if (type == typeid(MultiParam<SeqProf<int>>)) {
        return twinValueText<SeqProf<int>>(part("a whole number"));
    }
    if (type == typeid(MultiParam<NuclAA<std::string>>)) {
        return twinValueText<NuclAA<std::string>>(part("a text"));
    }
    if (!words.empty()) {
        return words;
    }
    if (type == typeid(bool)) {
        return "1 or 0 (true or false)";
    }
    if (type == typeid(int)) {
        return "a whole number";
    }
    if (type == typeid(size_t)) {
        return "a whole number of at least 0";
    }
    return "a number";
}
