// Two-valued option values: one setting for amino acids and one for
// nucleotides (gap costs, alphabet size, matrices), one for sequences and one
// for profiles (k-mer score), or one per pseudo-count kind. The text form is a
// single value for both parts, or "name1:v1,name2:v2" in either order.
#ifndef QUELMO_MULTIPARAM_H
#define QUELMO_MULTIPARAM_H

#include <cfloat>
#include <climits>
#include <string>

// The part names and the "cannot be read" markers are constant-initialised so
// that the option registry, which is built during static initialisation, can
// use them from any translation unit. The text marker is a C string, which
// compares equal to a std::string holding it.
template <typename T> struct MultiParamMax;
template <> struct MultiParamMax<int> { static constexpr int value = INT_MAX; };
template <> struct MultiParamMax<float> { static constexpr float value = FLT_MAX; };
template <> struct MultiParamMax<std::string> { static constexpr const char *value = "INVALID"; };

template <typename T> struct NuclAA {
    static constexpr const char *constFirst = "aa";
    static constexpr const char *constSecond = "nucl";
    static constexpr auto max = MultiParamMax<T>::value;
    T first;
    T second;

    NuclAA() : first(), second() {}
    NuclAA(const T &aa, const T &nucl) : first(aa), second(nucl) {}
    const T &aminoacids() const { return first; }
    const T &nucleotides() const { return second; }
};

template <typename T> struct SeqProf {
    static constexpr const char *constFirst = "seq";
    static constexpr const char *constSecond = "prof";
    static constexpr auto max = MultiParamMax<T>::value;
    T first;
    T second;

    SeqProf() : first(), second() {}
    SeqProf(const T &seq, const T &prof) : first(seq), second(prof) {}
    const T &sequence() const { return first; }
    const T &profile() const { return second; }
};

struct PseudoCounts {
    static constexpr const char *constFirst = "substitution";
    static constexpr const char *constSecond = "context";
    static constexpr float max = FLT_MAX;
    float first;
    float second;

    PseudoCounts() : first(0), second(0) {}
    PseudoCounts(float substitution, float context) : first(substitution), second(context) {}
    float substitution() const { return first; }
    float context() const { return second; }
};

template <typename T> class MultiParam {
  public:
    T values;

    MultiParam() {}
    MultiParam(T pair) : values(pair) {}
    // Reads the text form; an unreadable part holds T::max.
    MultiParam(const char *text);
    // The same reading; true when both parts were read.
    static bool parse(const char *text, MultiParam<T> &out);

    MultiParam &operator=(T pair) {
        values = pair;
        return *this;
    }

    // Readings of one part's text: true and `out` set on success.
    static bool assign(const std::string &text, std::string &out);
    static bool assign(const std::string &text, int &out);
    static bool assign(const std::string &text, float &out);

    static std::string format(const MultiParam<T> &value);
};

extern template class MultiParam<NuclAA<int>>;
extern template class MultiParam<NuclAA<float>>;
extern template class MultiParam<NuclAA<std::string>>;
extern template class MultiParam<SeqProf<int>>;
extern template class MultiParam<PseudoCounts>;

#endif
