// Command-line parsing of a module: options are looked up in the module's
// option list, checked against their patterns, converted and stored in the
// registry; positional arguments are counted against the command's argument
// descriptors; then the log level and thread count take effect, the matrix
// options are resolved, the databases are checked and the parameter table is
// printed. Parameter strings written by workflows are read the same way.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex.h>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include <algorithm>
#include <sstream>
#include <utility>

#include "Application.h"
#include "Debug.h"
#include "ParameterValueText.h"
#include "Parameters.h"
#include "Util.h"

bool parseBool(const std::string &text) {
    if (text == "true" || text == "TRUE" || text == "1") {
        return true;
    }
    if (text == "false" || text == "FALSE" || text == "0") {
        return false;
    }
    Debug(Debug::ERROR) << "Invalid boolean string " << text << "\n";
    EXIT(EXIT_FAILURE);
}

int compileRegex(regex_t *regex, const char *pattern) {
    if (regcomp(regex, pattern, REG_EXTENDED | REG_NEWLINE) != 0) {
        Debug(Debug::ERROR) << "Error in regex " << pattern << "\n";
        EXIT(EXIT_FAILURE);
    }
    return 0;
}

// The patterns are written for whole values, but several lack an anchor at
// one end or inside an alternative ("^0(\.[0-9]+)?|1(\.0+)?$" matches 5.1,
// the e-value pattern matches any text). They are applied to the whole value.
static bool matchesWholeValue(const char *pattern, const char *value) {
    regex_t regex;
    std::string anchored = std::string("^(") + pattern + ")$";
    compileRegex(&regex, anchored.c_str());
    bool matches = regexec(&regex, value, 0, nullptr, 0) == 0;
    regfree(&regex);
    return matches;
}

namespace {
// Complete conversions: the whole text must be a number in the member's range.
bool toInt(const char *text, int &out) {
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value > INT_MAX || value < INT_MIN) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool toSize(const char *text, size_t &out) {
    if (*text == '-') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) {
        return false;
    }
    out = static_cast<size_t>(value);
    return true;
}

bool toDouble(const char *text, double &out) {
    errno = 0;
    char *end = nullptr;
    double value = strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool toFloat(const char *text, float &out) {
    double value;
    if (!toDouble(text, value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

std::string decodeIfBase64(const char *text) {
    if (strncmp(text, "b64:", 4) == 0) {
        return base64_decode(text + 4, static_cast<int>(strlen(text + 4)));
    }
    return text;
}

[[noreturn]] void failWithHelp(Parameters &par, const Command &command, unsigned int helpCategories,
                               const std::string &message) {
    par.printUsageMessage(command, helpCategories, nullptr);
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}

// A refused value: one line with the option, the text given and what the
// option takes, then the short line of its kind. The help screen is not
// printed: a hundred lines of it would push the reason out of sight.
// tooLarge: the number passed the pattern but not the conversion into the
// option's type.
[[noreturn]] void failValue(const QuelmoParameter &option, const std::string &text, const std::string &lastLine,
                            bool tooLarge = false) {
    Debug(Debug::ERROR) << "Invalid value \"" << text << "\" of " << option.name << " (" << option.display
                        << "): it takes " << acceptedValueText(option)
                        << (tooLarge ? "; this number is too large" : "") << "\n"
                        << lastLine;
    EXIT(EXIT_FAILURE);
}

// A value that was read but lies outside the range the option documents.
[[noreturn]] void failRange(const std::string &message) {
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}

template <typename T> void readTwinValue(QuelmoParameter &option, const std::string &text, bool refuseMax) {
    MultiParam<T> value;
    bool readable = MultiParam<T>::parse(text.c_str(), value);
    bool hitsMarker = refuseMax && (value.values.first == T::max || value.values.second == T::max);
    if (!readable || hitsMarker) {
        failValue(option, text, std::string("Error in value parsing ") + option.name + "\n");
    }
    *static_cast<MultiParam<T> *>(option.value) = value;
}

std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Values that pass an option's pattern but lie outside the range its help
// text documents.
void checkDocumentedRanges(Parameters &par) {
    if (par.PARAM_E.wasSet && !(par.evalThr >= 0.0)) {
        failRange("-e " + numberText(par.evalThr) + " is outside its range 0.0-inf\n");
    }
    // Buffers are sized by it (times the threads); sequence lengths are
    // 32-bit, and a cut to a single residue leaves nothing to compare.
    const size_t longestCut = size_t(1) << 30;
    if (par.PARAM_MAX_SEQ_LEN.wasSet && (par.maxSeqLen < 2 || par.maxSeqLen > longestCut)) {
        failRange("--max-seq-len " + SSTR(par.maxSeqLen) + " is outside its range 2 to " + SSTR(longestCut) + "\n");
    }
    // 2147483647 in a part means "from the sensitivity"; anything else is a
    // threshold, and a negative one cannot be a k-mer score.
    if (par.PARAM_K_SCORE.wasSet) {
        for (int score : {par.kScore.values.sequence(), par.kScore.values.profile()}) {
            if (score < 0) {
                failRange("--k-score " + SSTR(score) + " is outside its range 0 to 2147483647\n");
            }
        }
    }
    if (par.PARAM_QID.wasSet) {
        for (const std::string &item : Util::split(par.qid, ",")) {
            float value = 0.0f;
            if (!toFloat(item.c_str(), value) || !(value >= 0.0f && value <= 1.0f)) {
                failRange("--qid " + par.qid + " holds '" + item +
                          "': each comma-separated identity must be a number from 0.0 to 1.0\n");
            }
        }
    }
    if (par.PARAM_E_PROFILE.wasSet && !(par.eProfile >= 0.0)) {
        failRange("--e-profile " + numberText(par.eProfile) + " is outside its range 0.0-inf\n");
    }
    // A fraction of the query span.
    if (par.PARAM_OVERLAP.wasSet && !(par.overlap >= 0.0f && par.overlap <= 1.0f)) {
        failRange("--overlap " + numberText(par.overlap) + " is outside its range 0.0 to 1.0\n");
    }
    // The two-part options take no pattern; their parts get the range their
    // pattern states.
    const std::pair<QuelmoParameter *, MultiParam<PseudoCounts> *> pseudoCounts[] = {{&par.PARAM_PCA, &par.pca},
                                                                                     {&par.PARAM_PCB, &par.pcb}};
    for (const auto &option : pseudoCounts) {
        for (float value : {option.second->values.substitution(), option.second->values.context()}) {
            if (option.first->wasSet && !(value >= 0.0f)) {
                failRange(std::string(option.first->name) + " " + numberText(value) +
                          " is outside its range 0.0-inf\n");
            }
        }
    }
    if (par.PARAM_KMER_PER_SEQ_SCALE.wasSet) {
        for (float value : {par.kmerPerSeqScale.values.aminoacids(), par.kmerPerSeqScale.values.nucleotides()}) {
            if (!(value >= 0.0f && value <= 1.0f)) {
                failRange("--kmer-per-seq-scale " + numberText(value) + " is outside its range 0.0 to 1.0\n");
            }
        }
    }
    if (par.PARAM_ALPH_SIZE.wasSet) {
        for (int size : {par.alphSize.values.aminoacids(), par.alphSize.values.nucleotides()}) {
            if (size < 2 || size > 21) {
                failRange("--alph-size " + SSTR(size) + " is outside its range 2 to 21\n");
            }
        }
    }
}

// Reads the value text of a non-boolean option into its member.
void readValue(QuelmoParameter &option, const char *text) {
    const std::type_info &type = *option.type;
    const bool numeric =
        type == typeid(int) || type == typeid(size_t) || type == typeid(float) || type == typeid(double);
    if (numeric) {
        const bool matches = option.regex[0] == '\0' || matchesWholeValue(option.regex, text);
        bool ok = matches;
        if (ok) {
            if (type == typeid(int)) {
                ok = toInt(text, *static_cast<int *>(option.value));
            } else if (type == typeid(size_t)) {
                ok = toSize(text, *static_cast<size_t *>(option.value));
            } else if (type == typeid(float)) {
                ok = toFloat(text, *static_cast<float *>(option.value));
            } else {
                ok = toDouble(text, *static_cast<double *>(option.value));
            }
        }
        if (!ok) {
            failValue(option, text, std::string("Error in argument ") + option.name + "\n", matches);
        }
    } else if (type == typeid(ByteParser)) {
        if (option.regex[0] != '\0' && !matchesWholeValue(option.regex, text)) {
            failValue(option, text, std::string("Error in argument regex ") + option.name + "\n");
        }
        if (!ByteParser::parse(text, *static_cast<size_t *>(option.value))) {
            failValue(option, text, std::string("Error in value parsing ") + option.name + "\n");
        }
    } else if (type == typeid(MultiParam<NuclAA<std::string>>)) {
        readTwinValue<NuclAA<std::string>>(option, decodeIfBase64(text), true);
    } else if (type == typeid(MultiParam<NuclAA<int>>)) {
        readTwinValue<NuclAA<int>>(option, text, true);
    } else if (type == typeid(MultiParam<NuclAA<float>>)) {
        readTwinValue<NuclAA<float>>(option, text, true);
    } else if (type == typeid(MultiParam<PseudoCounts>)) {
        readTwinValue<PseudoCounts>(option, text, true);
    } else if (type == typeid(MultiParam<SeqProf<int>>)) {
        // 2147483647 is also the "choose automatically" default of --k-score.
        readTwinValue<SeqProf<int>>(option, text, false);
    } else if (type == typeid(std::string)) {
        *static_cast<std::string *>(option.value) = decodeIfBase64(text);
    } else {
        Debug(Debug::ERROR) << "Wrong parameter type in parseParameters. Please inform the developers\n";
        EXIT(EXIT_FAILURE);
    }
}

void setPositional(PositionalNames &names, const std::string &path) {
    names.path = path;
    names.indexPath = path + ".index";
    names.dbtypePath = path + ".dbtype";
    names.headerPath = path + "_h";
    names.headerIndexPath = names.headerPath + ".index";
    names.headerDbtypePath = names.headerPath + ".dbtype";
}
} // namespace

// The display name as a long option would spell it: "E-value threshold"
// gives "--evaluethreshold". Users guess long forms of the one-letter
// options (--evalue for -e, --sensitivity for -s) that no name resembles.
static std::string displayAsLongName(const char *display) {
    std::string name = "--";
    for (const char *c = display; *c != '\0'; ++c) {
        if (isalnum(static_cast<unsigned char>(*c))) {
            name.push_back(static_cast<char>(tolower(static_cast<unsigned char>(*c))));
        }
    }
    return name;
}

static QuelmoParameter *closestOption(const std::vector<QuelmoParameter *> &options, const std::string &word) {
    QuelmoParameter *best = nullptr;
    int bestScore = 0;
    for (QuelmoParameter *option : options) {
        const int score = std::max(localAlignmentScore(option->name, word),
                                   localAlignmentScore(displayAsLongName(option->display), word));
        if (score > bestScore) {
            bestScore = score;
            best = option;
        }
    }
    return best;
}

void Parameters::parseParameters(int argc, const char **argv, const Command &command, bool printTable, int parseMode,
                                 int helpCategories) {
    const unsigned int helpMask = static_cast<unsigned int>(helpCategories);
    const std::vector<QuelmoParameter *> &options = *command.options;
    positionalArgs.clear();

    bool listHasHelp = false;
    for (const QuelmoParameter *option : options) {
        if (option->uniqid == PARAM_H.uniqid || option->uniqid == PARAM_HELP.uniqid) {
            listHasHelp = true;
        }
    }

    for (int p = 0; p < argc; ++p) {
        const char *arg = argv[p];
        if (arg[0] != '-') {
            positionalArgs.emplace_back(arg);
            continue;
        }
        if ((parseMode & ParseMode::PassThroughArgs) && strcmp(arg, "--") == 0) {
            passThroughArgs = argv + p + 1;
            passThroughCount = argc - p - 1;
            break;
        }
        if (!listHasHelp && (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0)) {
            printUsageMessage(command, ALL_CATEGORIES, nullptr);
            EXIT(EXIT_SUCCESS);
        }
        QuelmoParameter *found = nullptr;
        for (QuelmoParameter *option : options) {
            if (strcmp(option->name, arg) == 0) {
                found = option;
                break;
            }
        }
        if (found == nullptr) {
            printUsageMessage(command, ALL_CATEGORIES, nullptr);
            Debug(Debug::ERROR) << "Unrecognized parameter \"" << arg << "\"";
            QuelmoParameter *suggestion = closestOption(options, arg);
            if (suggestion != nullptr) {
                Debug(Debug::ERROR) << ". Did you mean \"" << suggestion->name << "\" (" << suggestion->display
                                    << ")?\n";
            } else {
                Debug(Debug::ERROR) << "\n";
            }
            EXIT(EXIT_FAILURE);
        }
        const bool isBool = *found->type == typeid(bool);
        if (!isBool && p + 1 >= argc) {
            failWithHelp(*this, command, helpMask, std::string("Missing argument ") + found->name + "\n");
        }
        if (found->wasSet) {
            failWithHelp(*this, command, helpMask, std::string("Duplicate parameter ") + found->name + "\n");
        }
        if (isBool) {
            bool &value = *static_cast<bool *>(found->value);
            if (p + 1 >= argc || argv[p + 1][0] == '-') {
                value = !value;
            } else {
                const std::string text = argv[p + 1];
                const bool known = text == "true" || text == "TRUE" || text == "1" || text == "false" ||
                                   text == "FALSE" || text == "0";
                if (!known) {
                    failValue(*found, text, "Invalid boolean string " + text + "\n");
                }
                value = parseBool(text);
                ++p;
            }
        } else {
            readValue(*found, argv[p + 1]);
            ++p;
        }
        found->wasSet = true;
    }

    Debug::setDebugLevel(verbosity);
    checkDocumentedRanges(*this);
    // QUELMO_NUM_THREADS without a leading number gives 0 threads; every
    // module needs at least one.
    if (threads < 1) {
        threads = Util::onlineProcessorCount();
    }
    // Each thread costs a stack and a writer slot (buffers, two files); far
    // more threads than processors only exhaust them (100000 overflow the
    // OpenMP runtime). Results do not depend on the thread count.
    const int maxThreads = 4 * std::max(1, Util::onlineProcessorCount());
    if (threads > maxThreads) {
        Debug(Debug::WARNING) << "--threads " << threads << " is more than 4 per processor; using " << maxThreads
                              << " threads\n";
        threads = maxThreads;
    }
#if defined(_OPENMP)
    omp_set_num_threads(threads);
#endif

    const size_t descriptors = command.dbArguments.size();
    const size_t given = positionalArgs.size();
    bool skipChecks = false;
    bool firstVariadic = false;
    bool middleVariadic = false;
    bool lastVariadic = false;
    if (descriptors > 0 && (command.dbArguments[0].needs & DbNeed::AllowNoArguments) && given == 0) {
        skipChecks = true;
    } else {
        if (descriptors > 6) {
            Debug(Debug::ERROR) << "Use argv if you need more than " << 6 << " db parameters"
                                << "\n";
            EXIT(EXIT_FAILURE);
        }
        if (given < descriptors) {
            printUsageMessage(command, helpMask, nullptr);
            if (descriptors == 1) {
                Debug(Debug::ERROR) << "Not enough input paths provided. 1 path is required.\n";
            } else {
                Debug(Debug::ERROR) << "Not enough input paths provided. " << descriptors << " paths are required.\n";
            }
            EXIT(EXIT_FAILURE);
        }
        const bool firstHasList = descriptors > 0 && command.dbArguments[0].validator != nullptr;
        if (descriptors > 1 && firstHasList) {
            firstVariadic = (command.dbArguments[0].needs & DbNeed::Variadic) != 0;
            lastVariadic = (command.dbArguments[descriptors - 1].needs & DbNeed::Variadic) != 0;
            for (size_t i = 1; i + 1 < descriptors; ++i) {
                middleVariadic |= (command.dbArguments[i].needs & DbNeed::Variadic) != 0;
            }
        }
        if (firstHasList && !firstVariadic && !middleVariadic && !lastVariadic && given > descriptors) {
            printUsageMessage(command, helpMask, nullptr);
            Debug(Debug::ERROR) << "Too many input paths provided. Only " << SSTR(descriptors) << " are allowed\n";
            EXIT(EXIT_FAILURE);
        }
    }
    for (size_t n = 0; n < std::min<size_t>(given, 6); ++n) {
        setPositional(positional[n], positionalArgs[n]);
    }
    if (given == 0 && (parseMode & ParseMode::AcceptNoArguments) == 0) {
        printUsageMessage(command, helpMask, nullptr);
        printParameters(command.name, argc, argv, options);
        Debug(Debug::ERROR) << "Unrecognized parameters!"
                            << "\n";
        EXIT(EXIT_FAILURE);
    }

    initMatrices();
    if (!skipChecks) {
        checkIfDatabaseIsValid(command, argc, argv, firstVariadic, middleVariadic, lastVariadic);
    }
    if (printTable) {
        printParameters(command.name, argc, argv, options);
    }
}
