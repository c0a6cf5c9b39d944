// The module help screen (usage line, options by category with type, help
// text and current value, examples, references) and the parameter table that
// a module prints before it runs.
#include <cstring>
#include <iomanip>
#include <sstream>

#include "Application.h"
#include "CommandCaller.h"
#include "Debug.h"
#include "Parameters.h"

// Renders two text views of a module's options, the usage screen and the table of current
// settings, from the same QuelmoParameter records. An option's value is an untyped pointer and its
// type field picks the cast, so the two must agree. printUsageMessage filters the options, groups
// them by category and builds its rows with the padding, tag and value helpers. printParameters
// walks the list in order and uses helpValue for the types it does not format itself. Screen and
// table are each collected in a stream before they go to Debug at INFO level.
std::string formatReal(double value);
std::string matrixNames(const MultiParam<NuclAA<std::string>> &matrices);

namespace {
struct HelpCategory {
    const char *label;
    unsigned int bit;
};
// Row order decides where an option with several bits appears: the first matching row takes it.
// One with the align and expert bits is printed under align, and the last row gets what no earlier
// row took.
const HelpCategory HELP_CATEGORIES[] = {
    {"prefilter", Parameters::CAT_PREFILTER}, {"align", Parameters::CAT_ALIGN},
    {"clust", Parameters::CAT_CLUST},         {"kmermatcher", Parameters::CAT_KMERMATCHER},
    {"profile", Parameters::CAT_PROFILE},     {"misc", Parameters::CAT_MISC},
    {"common", Parameters::CAT_COMMON},       {"expert", Parameters::CAT_EXPERT},
};
// Must name the same bits as the table above. A bit set only here would let an option widen the
// column without ever being printed.
const unsigned int LISTED_BITS = Parameters::CAT_PREFILTER | Parameters::CAT_ALIGN | Parameters::CAT_CLUST |
                                 Parameters::CAT_KMERMATCHER | Parameters::CAT_PROFILE | Parameters::CAT_MISC |
                                 Parameters::CAT_COMMON | Parameters::CAT_EXPERT;

// Pads to the column width: one blank when the text is longer.
std::string padColumn(const std::string &text, size_t width) {
    // The test keeps the unsigned subtraction below from wrapping. Text exactly as wide as the
    // column gets no blank, so callers write their own separator.
    if (text.size() > width) {
        return text + " ";
    }
    return text + std::string(width - text.size(), ' ');
}

// Any type not tested here is tagged TWIN, so a new plain type needs its own line.
std::string typeTag(const std::type_info &type) {
    if (type == typeid(int) || type == typeid(size_t)) return " INT";
    if (type == typeid(float)) return " FLOAT";
    if (type == typeid(double)) return " DOUBLE";
    if (type == typeid(ByteParser)) return " BYTE";
    if (type == typeid(bool)) return " BOOL";
    if (type == typeid(std::string)) return " STR";
    return " TWIN";
}

// Casts by exact type, without conversions. ByteParser is only a tag: the value behind it is
// stored as size_t. An unknown type gives empty text, shown as [] on the help screen.
std::string helpValue(const QuelmoParameter &option) {
    const std::type_info &type = *option.type;
    const void *v = option.value;
    if (type == typeid(int)) return SSTR(*static_cast<const int *>(v));
    if (type == typeid(size_t)) return SSTR(*static_cast<const size_t *>(v));
    if (type == typeid(float)) return SSTR(*static_cast<const float *>(v));
    if (type == typeid(double)) return SSTR(*static_cast<const double *>(v));
    if (type == typeid(ByteParser)) return ByteParser::format(*static_cast<const size_t *>(v), 'a', 'h');
    if (type == typeid(bool)) return *static_cast<const bool *>(v) ? "1" : "0";
    if (type == typeid(std::string)) return *static_cast<const std::string *>(v);
    if (type == typeid(MultiParam<NuclAA<std::string>>))
        return MultiParam<NuclAA<std::string>>::format(*static_cast<const MultiParam<NuclAA<std::string>> *>(v));
    if (type == typeid(MultiParam<NuclAA<int>>))
        return MultiParam<NuclAA<int>>::format(*static_cast<const MultiParam<NuclAA<int>> *>(v));
    if (type == typeid(MultiParam<NuclAA<float>>))
        return MultiParam<NuclAA<float>>::format(*static_cast<const MultiParam<NuclAA<float>> *>(v));
    if (type == typeid(MultiParam<SeqProf<int>>))
        return MultiParam<SeqProf<int>>::format(*static_cast<const MultiParam<SeqProf<int>> *>(v));
    if (type == typeid(MultiParam<PseudoCounts>))
        return MultiParam<PseudoCounts>::format(*static_cast<const MultiParam<PseudoCounts> *>(v));
    return "";
}

// The text must not be null. A newline at the very end is followed by the indent too.
std::string indentNewlines(const char *text, const std::string &indent) {
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        out += *p;
        if (*p == '\n') {
            out += indent;
        }
    }
    return out;
}
} // namespace

void Parameters::printUsageMessage(const Command &command, unsigned int helpCategories, const char *extraText) {
    const std::vector<QuelmoParameter *> &options = *command.options;
    // The labels and the author line need the exact ALL_CATEGORIES mask. Another mask with the
    // expert bit shows expert options without them.
    const bool full = helpCategories == ALL_CATEGORIES;
    const bool showExpert = (helpCategories & CAT_EXPERT) != 0;
    auto eligible = [&](const QuelmoParameter *option) {
        return (option->category & LISTED_BITS) != 0 && (showExpert || (option->category & CAT_EXPERT) == 0);
    };

    size_t longest = 0;
    bool anyExpert = false;
    for (const QuelmoParameter *option : options) {
        if (eligible(option)) {
            longest = std::max(longest, strlen(option->name));
        }
        // Counted outside the eligibility test, because without the expert bit that test rejects
        // the very options the closing hint is about.
        anyExpert |= (option->category & CAT_EXPERT) != 0;
    }
    // With a longest name of 10 the column is 16, enough for the name plus " FLOAT"; " DOUBLE" is
    // one character longer and takes the single-blank path of padColumn. Continuation lines start
    // after 18 blanks: one blank, 16 for the column, one blank.
    const size_t width = longest + 6;
    const std::string continuation(longest + 8, ' ');

    std::ostringstream screen;
    screen << "usage: " << binary_name << " " << command.name << " " << command.usage;
    if (!options.empty()) {
        screen << " [options]";
    }
    screen << "\n";
    if (extraText != nullptr) {
        screen << extraText;
    }
    if (full) {
        screen << " By " << command.author << "\n";
    }
    screen << "options: ";

    // Keyed by uniqid across the blocks, so an option with several category bits is printed once.
    std::map<int, bool> printed;
    bool anyBlock = false;
    for (const HelpCategory &category : HELP_CATEGORIES) {
        std::vector<const QuelmoParameter *> entries;
        for (const QuelmoParameter *option : options) {
            if ((option->category & category.bit) && eligible(option) && !printed[option->uniqid]) {
                printed[option->uniqid] = true;
                entries.push_back(option);
            }
        }
        if (entries.empty()) {
            continue;
        }
        anyBlock = true;
        screen << padColumn(full ? std::string(category.label) + ":" : std::string(), width) << "\n";
        for (const QuelmoParameter *option : entries) {
            screen << " " << padColumn(std::string(option->name) + typeTag(*option->type), width) << " ";
            if (option->description != nullptr) {
                screen << indentNewlines(option->description, continuation);
            }
            screen << " [" << helpValue(*option) << "]\n";
        }
    }
    if (command.examples != nullptr) {
        std::string examples = indentNewlines(command.examples, " ");
        screen << "\nexamples:\n " << examples;
        // Looks at the original text, since the indented copy ends in a blank after a final
        // newline. The length test comes first because an empty text has no last character.
        if (strlen(command.examples) == 0 || command.examples[strlen(command.examples) - 1] != '\n') {
            screen << "\n";
        }
    }
    if (command.citations != 0) {
        screen << "\nreferences:\n";
        // The loop ends when the shift pushes the single bit out and leaves 0. References come out
        // in rising bit order, and a bit without an entry in citations is skipped silently.
        for (unsigned int bit = 1; bit != 0; bit <<= 1) {
            if ((command.citations & bit) == 0) {
                continue;
            }
            auto entry = citations.find(bit);
            if (entry != citations.end()) {
                screen << " - " << entry->second << "\n";
            }
        }
    }
    if (!showExpert && anyBlock && anyExpert) {
        screen << "\nShow an extended list of options by calling '" << binary_name << " " << command.name << " -h'.\n";
    }
    Debug(Debug::INFO) << screen.str();
}

void Parameters::printParameters(const std::string &commandName, int argc, const char **argv,
                                 const std::vector<QuelmoParameter *> &options) {
    if (Debug::debugLevel < Debug::INFO) {
        return;
    }
    Debug(Debug::INFO) << commandName << " ";
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "b64:", 4) == 0) {
            Debug(Debug::INFO) << "'" << base64_decode(argv[i] + 4, static_cast<int>(strlen(argv[i] + 4))) << "' ";
        } else {
            Debug(Debug::INFO) << argv[i] << " ";
        }
    }
    Debug(Debug::INFO) << "\n\n";
    // At a nonzero call depth the command line is still printed, but the table is not.
    if (CommandCaller::getCallDepth() != 0) {
        return;
    }
    // Hidden options count toward the width although their rows are skipped. setw pads and never
    // cuts, so a longer version label stays whole.
    size_t width = 0;
    for (const QuelmoParameter *option : options) {
        width = std::max(width, strlen(option->display));
    }
    std::ostringstream table;
    table << std::left << std::setw(static_cast<int>(width)) << "Quelmo Version:"
          << "\t" << version << "\n";
    for (const QuelmoParameter *option : options) {
        if (option->category & CAT_HIDDEN) {
            continue;
        }
        const std::type_info &type = *option->type;
        const void *v = option->value;
        std::string value;
        if (type == typeid(int)) {
            value = SSTR(*static_cast<const int *>(v));
        } else if (type == typeid(size_t)) {
            value = SSTR(*static_cast<const size_t *>(v));
        } else if (type == typeid(ByteParser)) {
            value = ByteParser::format(*static_cast<const size_t *>(v), 'a', 'h');
        } else if (option->uniqid == PARAM_SUB_MAT.uniqid || option->uniqid == PARAM_SEED_SUB_MAT.uniqid) {
            // Picked by uniqid ahead of the fallback, which would format the pair with
            // MultiParam::format instead.
            value = matrixNames(*static_cast<const MultiParam<NuclAA<std::string>> *>(v));
        } else if (type == typeid(float)) {
            value = formatReal(*static_cast<const float *>(v));
        } else if (type == typeid(double)) {
            value = formatReal(*static_cast<const double *>(v));
        } else if (type == typeid(bool)) {
            value = *static_cast<const bool *>(v) ? "true" : "false";
        } else {
            // Strings and the remaining pair types end here. bool is handled above because the
            // table shows true or false where helpValue gives 1 or 0.
            value = helpValue(*option);
        }
        table << std::left << std::setw(static_cast<int>(width)) << option->display << "\t" << value << "\n";
    }
    Debug(Debug::INFO) << table.str() << "\n";
}

// Null or 0 keeps the field as it is, so a category cannot be cleared this way. The option object
// itself changes, so each list that points to it shows the new text. The description is kept as a
// pointer and must outlive the option.
void Parameters::overrideParameterDescription(QuelmoParameter &option, const char *description, const char *regex,
                                              int category) {
    if (description != nullptr) {
        option.description = description;
    }
    if (regex != nullptr) {
        option.regex = regex;
    }
    if (category != 0) {
        option.category = static_cast<unsigned int>(category);
    }
}
