// Reading and writing the text form of the two-valued option values.
#include "MultiParam.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Util.h"

template <typename T> bool MultiParam<T>::assign(const std::string &text, std::string &out) {
    out = text;
    return true;
}

// strtol/strtof rule: the whole text must be consumed and the value be in
// range. A text without any number is refused as well: reading it as 0 would
// turn "--gap-open aa:11" (no comma) into gap costs of 0 without a word.
template <typename T> bool MultiParam<T>::assign(const std::string &text, int &out) {
    errno = 0;
    char *end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || *end != '\0') {
        return false;
    }
    // A number beyond 32 bits is refused rather than cut to its low bits.
    if (value > INT_MAX || value < INT_MIN) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

template <typename T> bool MultiParam<T>::assign(const std::string &text, float &out) {
    errno = 0;
    char *end = nullptr;
    float value = strtof(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE || *end != '\0') {
        return false;
    }
    out = value;
    return true;
}

template <typename T> MultiParam<T>::MultiParam(const char *text) {
    parse(text, *this);
}

template <typename T> bool MultiParam<T>::parse(const char *text, MultiParam<T> &out) {
    T &values = out.values;
    values.first = T::max;
    values.second = T::max;
    std::string whole(text);
    if (whole.find(',') == std::string::npos) {
        decltype(values.first) part;
        if (assign(whole, part)) {
            values.first = part;
            values.second = part;
            return true;
        }
        return false;
    }
    std::vector<std::string> pieces = Util::split(whole, ",");
    if (pieces.size() != 2) {
        return false;
    }
    bool readFirst = false;
    bool readSecond = false;
    const std::string firstTag = std::string(T::constFirst) + ":";
    const std::string secondTag = std::string(T::constSecond) + ":";
    for (const std::string &piece : pieces) {
        decltype(values.first) *target = nullptr;
        bool *read = nullptr;
        if (piece.compare(0, firstTag.size(), firstTag) == 0) {
            target = &values.first;
            read = &readFirst;
        } else if (piece.compare(0, secondTag.size(), secondTag) == 0) {
            target = &values.second;
            read = &readSecond;
        } else {
            continue;
        }
        std::vector<std::string> nameAndValue = Util::split(piece, ":");
        decltype(values.first) part;
        if (nameAndValue.size() == 2 && assign(nameAndValue[1], part)) {
            *target = part;
            *read = true;
        } else {
            *target = T::max;
            *read = false;
        }
    }
    return readFirst && readSecond;
}

template <typename V> static std::string partText(const V &value) {
    return SSTR(value);
}

template <typename T> std::string MultiParam<T>::format(const MultiParam<T> &value) {
    return std::string(T::constFirst) + ":" + partText(value.values.first) + "," + T::constSecond + ":" +
           partText(value.values.second);
}

template class MultiParam<NuclAA<int>>;
template class MultiParam<NuclAA<float>>;
template class MultiParam<NuclAA<std::string>>;
template class MultiParam<SeqProf<int>>;
template class MultiParam<PseudoCounts>;
