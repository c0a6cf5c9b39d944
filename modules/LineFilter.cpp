/*
 * Turns the filter options into one rule and applies it to the lines of database entries.
 * FilterRules comes first: it picks a single mode, loads the lists that mode needs and ends the
 * process on unusable options, after which the line code only reads it. Each LineFilter refers to
 * those rules, so they must outlive it, and owns the state that changes: column pointers, sort
 * rows, output text, parser and random generator. filterEntry finds the wanted column of a line
 * and passes the line to sorting, appendMapped or keepLine; the returned Decision says whether
 * filterEntry still has to write it.
 */
#include "LineFilter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/stat.h>

#include <ips4o.hpp>

#include "Debug.h"
#include "EntryLines.h"
#include "ExpressionParser.h"
#include "FileUtil.h"
#include "MemoryMapped.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "Util.h"

namespace {
// Counted without the LF: filterEntry leaves out lines of this length or more, so the longest one
// handled has 999999 bytes.
const size_t maxLineLength = 1000000;
// A word that reaches this size ends the run, so the longest accepted filter word has 65535 bytes.
const size_t maxFilterValue = 65536;

// Adds the first word of every line of text to the list (NUL bytes skipped,
// so a database's entries read as lines). value and inValue carry a line
// that goes on in the next piece of text.
void addFilterWords(const std::string &path, const char *text, size_t length, std::vector<std::string> &list,
                    std::string &value, bool &inValue) {
    // inValue turns false at the first blank or TAB and true again at the LF, so "P1 x y" adds P1,
    // while a line that starts with a blank adds nothing. A word without an LF after it stays in
    // value for the caller to add.
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        if (c == '\0') {
            continue;
        }
        if (c == '\n') {
            if (!value.empty()) {
                list.push_back(value);
            }
            value.clear();
            inValue = true;
        } else if (c == ' ' || c == '\t') {
            inValue = false;
        } else if (inValue) {
            value.push_back(c);
            if (value.size() >= maxFilterValue) {
                Debug(Debug::ERROR) << "Input in file " << path << " too long\n";
                EXIT(EXIT_FAILURE);
            }
        }
    }
}

// A mapped file is cut at line ends into pieces that are read on all threads
// and joined in file order; anything else (a pipe) is read block by block.
void readFilterSource(const std::string &path, std::vector<std::string> &list) {
    FILE *file = FileUtil::openFileOrDie(path.c_str(), "r", true);
    std::string value;
    bool inValue = true;
    struct stat sb;
    MemoryMapped mapped;
    // Only a non-empty regular file is mapped. If the mapping fails, the file opened above is read
    // in blocks instead, with the same result.
    if (fstat(fileno(file), &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size > 0) {
        mapped.open(path, 0, MemoryMapped::HintSequential);
    }
    if (mapped.isValid() && mapped.size() > 0) {
        const char *text = reinterpret_cast<const char *>(mapped.getData());
        const size_t length = static_cast<size_t>(mapped.size());
        const size_t pieceBytes = 1 << 20;
        std::vector<size_t> bounds(1, 0);
        while (bounds.back() < length) {
            // The search for an LF starts 1 MiB after the last bound, so no line is split between
            // two pieces. With the first LF from there at offset 1048580, the piece ends at
            // 1048581, just past it; with no further LF it runs to the end of the text.
            size_t cut = std::min(length, bounds.back() + pieceBytes);
            const void *lf = cut < length ? memchr(text + cut, '\n', length - cut) : nullptr;
            bounds.push_back(lf == nullptr ? length : static_cast<size_t>(static_cast<const char *>(lf) - text) + 1);
        }
        const size_t pieces = bounds.size() - 1;
        // Each piece fills only its own slot, so the threads need no lock, and joining the slots
        // by index restores the file order whatever the schedule was.
        std::vector<std::vector<std::string>> words(pieces);
        std::vector<std::string> lastValue(pieces);
#pragma omp parallel for schedule(dynamic, 1) if (pieces > 1)
        for (size_t p = 0; p < pieces; p++) {
            bool pieceInValue = true;
            addFilterWords(path, text + bounds[p], bounds[p + 1] - bounds[p], words[p], lastValue[p], pieceInValue);
        }
        size_t total = list.size();
        for (const std::vector<std::string> &piece : words) {
            total += piece.size();
        }
        list.reserve(total);
        for (size_t p = 0; p < pieces; p++) {
            list.insert(list.end(), std::make_move_iterator(words[p].begin()), std::make_move_iterator(words[p].end()));
        }
        // Only the last piece can end without a line feed.
        value = lastValue[pieces - 1];
    } else {
        std::vector<char> block(1 << 20);
        size_t got;
        // value and inValue keep their state between blocks, so a word cut by a block edge is
        // completed by the next call.
        while ((got = fread(block.data(), 1, block.size(), file)) > 0) {
            addFilterWords(path, block.data(), got, list, value, inValue);
        }
    }
    // A last line without an LF has left its word here; it counts like the others.
    if (!value.empty()) {
        list.push_back(value);
    }
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << path << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// Fills list with the sorted, distinct first words of a plain file, or of the data files of a
// database when path itself is no plain file but path.dbtype exists. A plain file wins if both are
// there.
void loadFilterList(const std::string &path, std::vector<std::string> &list) {
    std::vector<std::string> sources;
    if (FileUtil::fileExists(path.c_str()) && !FileUtil::directoryExists(path.c_str())) {
        sources.push_back(path);
    } else if (FileUtil::fileExists((path + ".dbtype").c_str())) {
        sources = FileUtil::findDatafiles(path.c_str());
    } else {
        Debug(Debug::ERROR) << "File " << path << " does not exist\n";
        EXIT(EXIT_FAILURE);
    }
    for (const std::string &source : sources) {
        readFilterSource(source, list);
    }
    // The binary search in keepLine needs this order, and std::unique removes only neighbours, so
    // sorting has to come first.
    ips4o::parallel::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Reads the first two TAB-separated columns of each line as a pair and sorts the pairs by the
// first. Blanks belong to the text here, and later columns are ignored.
void loadMapping(const std::string &path, std::vector<std::pair<std::string, std::string>> &mapping) {
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        Debug(Debug::ERROR) << "Cannot open mapping file " << path << "\n";
        EXIT(EXIT_FAILURE);
    }
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t got;
    while ((got = getline(&line, &capacity, file)) != -1) {
        std::string text(line, static_cast<size_t>(got));
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // In "a", TAB, "b", TAB, "c" the TABs are at 1 and 3, so second gets 3 - 1 - 1 = 1
        // character, "b". Without a TAB the whole line becomes the key and second stays empty.
        const size_t tab = text.find('\t');
        std::string second;
        if (tab != std::string::npos) {
            const size_t next = text.find('\t', tab + 1);
            second = text.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
        }
        mapping.emplace_back(text.substr(0, tab), second);
    }
    free(line);
    fclose(file);
    // appendMapped finds a key by binary search and writes all its values in a row; the stable
    // sort keeps values of the same key in file order.
    std::stable_sort(mapping.begin(), mapping.end(),
                     [](const std::pair<std::string, std::string> &a, const std::pair<std::string, std::string> &b) {
                         return a.first < b.first;
                     });
}

// Reads a decimal key and a weight from each line. A line that does not hold both is reported and
// skipped, and the run goes on.
void loadWeights(const std::string &path, std::unordered_map<unsigned int, float> &weights) {
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        Debug(Debug::ERROR) << "Cannot open weights file " << path << "\n";
        EXIT(EXIT_FAILURE);
    }
    char *line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) != -1) {
        char *end = nullptr;
        // strtoul and strtof set errno on a range error but do not reset it on success, so an old
        // value would reject a good line.
        errno = 0;
        const unsigned long key = strtoul(line, &end, 10);
        char *weightEnd = nullptr;
        const float weight = end != line ? strtof(end, &weightEnd) : 0.0f;
        // "12 0.5" passes as key 12 with weight 0.5. "12" alone fails because strtof reads nothing
        // and leaves weightEnd at end; a key above 4294967295 fails because it would not fit the
        // map's key type.
        if (end == line || weightEnd == end || errno != 0 || key > UINT32_MAX) {
            Debug(Debug::WARNING) << "Invalid line in weights file: " << line << "\n";
            continue;
        }
        // A key that appears again takes the weight of its later line.
        weights[static_cast<unsigned int>(key)] = weight;
    }
    free(line);
    fclose(file);
}

// The column as a number; a column that does not start with one ends the
// run rather than being read as 0, which would keep or drop lines unseen.
double columnValue(const std::string &column, size_t number, const char *line, const char *end) {
    char *stop = nullptr;
    const double value = strtod(column.c_str(), &stop);
    // strtod leaves stop at the start only when it found no number: "12abc" counts as 12, "abc"
    // ends the run.
    if (stop == column.c_str()) {
        quelmoFatal("Can not parse column " + std::to_string(number) + " of line " + std::string(line, end - line) +
                    "\n");
    }
    return value;
}

LineFilter::Decision keepIf(bool keep) {
    return keep ? LineFilter::Decision::Keep : LineFilter::Decision::Drop;
}

// Adds an LF only if the text does not already end in one; empty text gives an empty line. The
// length test must come first, since there is no last character to look at when length is 0.
void appendLine(std::string &out, const char *text, size_t length) {
    out.append(text, length);
    if (length == 0 || text[length - 1] != '\n') {
        out.push_back('\n');
    }
}
} // namespace

// The index in names is the code that FilterRules checks and keepLine switches on, so changing
// their order changes what each operator does.
int mapOperator(const std::string &op) {
    static const char *const names[] = {"ge", "le", "e", "ip", "op", "ep"};
    for (int i = 0; i < 6; ++i) {
        if (op == names[i]) {
            return i;
        }
    }
    return 6;
}

// The first option in this chain that is set decides the mode and the later ones are ignored: with
// both a sort mode and a filter file given, the entries are sorted and the file is not read. The
// regular expression is the fallback when none of the others is set.
FilterRules::FilterRules(const Parameters &par)
    : column(static_cast<size_t>(par.filterColumn)), trim(par.trimToOneColumn), positive(par.positiveFilter),
      addSelfMatches(par.addSelfMatches), op(mapOperator(par.comparisonOperator)), value(par.comparisonValue),
      sortMode(par.sortEntries), columnToTake(par.columnToTake), expression(par.filterExpression) {
    if (par.sortEntries != 0) {
        mode = FilterMode::Sort;
        Debug(Debug::INFO) << "Filtering by sorting entries\n";
        if (par.sortEntries == 4) {
            Debug(Debug::INFO) << "Sorting entries by priority\n";
            if (par.weights.empty()) {
                Debug(Debug::ERROR) << "Weights file (--weights) must be specified for priority sorting.\n";
                EXIT(EXIT_FAILURE);
            }
            loadWeights(par.weights, weights);
        }
    } else if (!par.filterFile.empty()) {
        mode = FilterMode::FilterFile;
        Debug(Debug::INFO) << "Filtering using file(s)\n";
        loadFilterList(par.filterFile, filterList);
    } else if (!par.mappingFile.empty()) {
        mode = FilterMode::Mapping;
        Debug(Debug::INFO) << "Filtering by mapping values\n";
        loadMapping(par.mappingFile, mapping);
    } else if (par.extractLines > 0) {
        mode = FilterMode::ExtractLines;
        extractLines = static_cast<size_t>(par.extractLines);
        Debug(Debug::INFO) << "Filtering by extracting the first " << extractLines << " lines\n";
    } else if (!par.joinDb.empty()) {
        mode = FilterMode::Join;
        Debug(Debug::INFO) << "Joining databases by column value\n";
        // Opened once for all threads; keepLine passes the calling thread's number with each
        // lookup.
        join = new DBReader<unsigned int>(par.joinDb.c_str(), (par.joinDb + ".index").c_str(), par.threads,
                                          DBReader<unsigned int>::LoadData);
        join->open(DBReader<unsigned int>::OrderNatural);
    } else if (par.beatsFirst) {
        mode = FilterMode::BeatsFirst;
        Debug(Debug::INFO) << "Filtering by numerical comparison to first row\n";
        // keepLine treats any code above 4 as "ep", so an unknown operator has to be stopped here.
        if (op == 6) {
            Debug(Debug::ERROR) << "Unknown comparison operator \"" << par.comparisonOperator
                                << "\"; --beats-first takes ge, le, e, ip, op or ep\n";
            EXIT(EXIT_FAILURE);
        }
    } else if (!par.comparisonOperator.empty()) {
        mode = FilterMode::Comparison;
        Debug(Debug::INFO) << "Filtering by numerical comparison\n";
        // Plain comparison knows only codes 0 to 2, and keepLine would take any other code for
        // equality, including "ip", "op" and "ep", which need a first line to compare with.
        if (op > 2) {
            Debug(Debug::ERROR) << "Unknown comparison operator \"" << par.comparisonOperator
                                << "\"; --comparison-operator takes ge, le or e\n";
            EXIT(EXIT_FAILURE);
        }
    } else if (!par.filterExpression.empty()) {
        mode = FilterMode::Expression;
        // Parsed here only to report a bad expression before any entry is read; each LineFilter
        // builds its own parser from the stored text.
        ExpressionParser check(par.filterExpression.c_str());
        if (!check.isOk()) {
            Debug(Debug::ERROR) << "Error in expression " << par.filterExpression << "\n";
            EXIT(EXIT_FAILURE);
        }
    } else {
        mode = FilterMode::Regex;
        Debug(Debug::INFO) << "Filtering using regular expression\n";
        // REG_NOSUB suits keepLine, which asks only whether the column matches, not where.
        if (regcomp(&regex, par.filterRegex.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
            Debug(Debug::ERROR) << "Error in regex " << par.filterRegex << "\n";
            EXIT(EXIT_FAILURE);
        }
        hasRegex = true;
    }
}

FilterRules::~FilterRules() {
    // regex is set up only in Regex mode, and regfree must not be given one that regcomp never
    // filled.
    if (hasRegex) {
        regfree(&regex);
    }
    if (join != nullptr) {
        join->close();
        delete join;
    }
}

// Made once per thread. starts needs at least rules.column slots because filterEntry lets
// EntryLines::columns store that many pointers. The generator gets a fresh seed, so a shuffled
// order is not repeatable between runs.
LineFilter::LineFilter(const FilterRules &rules)
    : rules(rules), parser(nullptr), starts(std::max<size_t>(rules.column, 255)), firstValue(0),
      random(std::random_device()()) {
    out.reserve(1000000);
    if (rules.mode == FilterMode::Expression) {
        // Column values are set in the parser before each evaluation, so threads cannot share one.
        parser = new ExpressionParser(rules.expression.c_str());
        boundColumns = parser->findBindableIndices();
    }
}

LineFilter::~LineFilter() {
    delete parser;
}

// Returns a reference to the member buffer, so the caller must use or copy the text before the
// next call. An empty entry gives an empty result.
std::string &LineFilter::filterEntry(const char *entry, unsigned int key, unsigned int thread) {
    sorted.clear();
    out.clear();
    size_t lineCount = 0;
    for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
        const char *end = EntryLines::lineEnd(line);
        bool self = false;
        if (rules.addSelfMatches) {
            unsigned int lineKey = 0;
            // A self match is a line whose first field carries the key of the entry it stands in,
            // such as a line starting with 7 in entry 7.
            self = ModuleChecks::leadingKey(ModuleChecks::firstField(line), lineKey) && lineKey == key;
        }
        // This test stands before the count, so an overlong line does not use up one of the first
        // extractLines lines, nor can it be the reference for beats-first.
        if (static_cast<size_t>(end - line) >= maxLineLength) {
            Debug(Debug::WARNING) << "Identifier was too long and was cut off!\n";
            continue;
        }
        lineCount++;
        std::string column;
        // Taking the first lines without trimming never looks at a column, so lines with too few
        // columns are accepted in that case only.
        if (rules.mode != FilterMode::ExtractLines || rules.trim) {
            const size_t found = EntryLines::columns(line, starts.data(), rules.column);
            if (found < rules.column) {
                Debug(Debug::ERROR) << "Column=" << rules.column << " does not exist in line "
                                    << std::string(line, end - line) << "\n";
                EXIT(EXIT_FAILURE);
            }
            const char *text = starts[rules.column - 1];
            column.assign(text, EntryLines::fieldEnd(text) - text);
        }
        if (rules.mode == FilterMode::Sort) {
            double sortValue;
            if (rules.sortMode == 4) {
                unsigned int weightKey = 0;
                ModuleChecks::leadingKey(column, weightKey);
                // A key without a weight counts as 0, which places it behind positive weights and
                // ahead of negative ones.
                const std::unordered_map<unsigned int, float>::const_iterator it = rules.weights.find(weightKey);
                sortValue = it != rules.weights.end() ? it->second : 0.0;
            } else if (rules.sortMode == 3) {
                // Shuffling ignores the value, so the column need not be a number.
                sortValue = 0;
            } else {
                sortValue = columnValue(column, rules.column, line, end);
            }
            // A self match goes out at once, ahead of the sorted lines, and
            // only once.
            if (self) {
                appendLine(out, line, end - line);
            } else {
                sorted.emplace_back(sortValue, std::string(line, end - line));
            }
            continue;
        }
        // Every line goes through its rule (beats-first takes its reference
        // from the first line even when that is a self match); a self match
        // the rule neither kept nor rewrote is kept as it is.
        Decision decision;
        if (rules.mode == FilterMode::Mapping) {
            decision = appendMapped(line, end, column, out) ? Decision::Written : Decision::Drop;
        } else {
            decision = keepLine(line, end, column, lineCount, thread, out);
        }
        // What passes this test is written below: a kept line, or a self match that the rule
        // dropped. Written means the text is already in out, and going on would add the line
        // twice.
        if (decision == Decision::Written || (decision == Decision::Drop && !self)) {
            continue;
        }
        if (rules.trim) {
            appendLine(out, column.c_str(), column.size());
        } else {
            appendLine(out, line, end - line);
        }
    }
    if (rules.mode == FilterMode::Sort) {
        typedef std::pair<double, std::string> Row;
        // Mode 1 sorts ascending, mode 3 shuffles and the rest, priority included, sort
        // descending. Both sorts are stable: values 3, 5, 3 give 5 and then the two 3s in their
        // input order.
        if (rules.sortMode == 1) {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Row &a, const Row &b) { return a.first < b.first; });
        } else if (rules.sortMode == 3) {
            std::shuffle(sorted.begin(), sorted.end(), random);
        } else {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Row &a, const Row &b) { return a.first > b.first; });
        }
        for (const Row &row : sorted) {
            appendLine(out, row.second.c_str(), row.second.size());
        }
    }
    return out;
}

// Judges one line for the modes that neither sort nor map. It writes to out only in a join;
// otherwise the caller writes the line or its column.
LineFilter::Decision LineFilter::keepLine(const char *line, const char *end, const std::string &column,
                                          size_t lineCount, unsigned int thread, std::string &out) {
    switch (rules.mode) {
    case FilterMode::Regex:
        return keepIf(regexec(&rules.regex, column.c_str(), 0, nullptr, 0) == 0);
    case FilterMode::FilterFile:
        // With positive set, listed values are kept; without it the comparison turns round, so a
        // listed value gives true == false and is dropped.
        return keepIf(std::binary_search(rules.filterList.begin(), rules.filterList.end(), column) == rules.positive);
    case FilterMode::ExtractLines:
        return keepIf(lineCount <= rules.extractLines);
    case FilterMode::Comparison: {
        const double v = columnValue(column, rules.column, line, end);
        return keepIf(rules.op == 0 ? v >= rules.value : rules.op == 1 ? v <= rules.value : v == rules.value);
    }
    case FilterMode::BeatsFirst: {
        const double v = columnValue(column, rules.column, line, end);
        // lineCount restarts with each entry, so the reference is replaced at every entry's first
        // line and never carried over from the one before.
        if (lineCount == 1) {
            firstValue = v;
            return Decision::Keep;
        }
        const double f = firstValue;
        // Only codes 3 to 5 use the factor. With a first value of 200 and a factor of 0.5, "ip"
        // keeps values from 100 up and "op" values up to 100, while "ge" still compares with 200.
        const double scaled = f * rules.value;
        switch (rules.op) {
        case 0:
            return keepIf(v >= f);
        case 1:
            return keepIf(v <= f);
        case 2:
            return keepIf(v == f);
        case 3:
            return keepIf(v >= scaled);
        case 4:
            return keepIf(v <= scaled);
        default:
            return keepIf(v == scaled);
        }
    }
    case FilterMode::Join: {
        unsigned int joinKey = 0;
        if (!ModuleChecks::leadingKey(column, joinKey)) {
            return Decision::Drop;
        }
        const char *joined = rules.join->getDataByDBKey(joinKey, thread);
        if (joined == nullptr) {
            return Decision::Drop;
        }
        // The partner entry only had to exist: Keep makes filterEntry write the column alone.
        if (rules.trim) {
            return Decision::Keep;
        }
        std::string extended(line, end - line);
        extended.push_back('\t');
        // A negative columnToTake appends the whole joined entry; otherwise it is an index from 0
        // into the entry's TAB-separated fields. An index past the last field leaves the line
        // ending in the added TAB.
        if (rules.columnToTake < 0) {
            extended.append(joined);
        } else {
            const std::vector<std::string> fields = Util::split(joined, "\t");
            if (static_cast<size_t>(rules.columnToTake) < fields.size()) {
                extended.append(fields[rules.columnToTake]);
            }
        }
        appendLine(out, extended.c_str(), extended.size());
        return Decision::Written;
    }
    case FilterMode::Expression:
        return keepIf(evaluateExpression(line, end));
    // Sort and Mapping lines do not get here, because filterEntry handles those modes itself.
    default:
        return Decision::Keep;
    }
}

// Writes the line once per value mapped to its column, with only the column's text replaced: "q A
// 5" with A mapped to x and y, on column 2, gives "q x 5" and "q y 5". False means nothing was
// written. It relies on starts still holding the columns that filterEntry found in this same line.
bool LineFilter::appendMapped(const char *line, const char *end, const std::string &column, std::string &out) {
    typedef std::pair<std::string, std::string> Pair;
    std::vector<Pair>::const_iterator it =
        std::lower_bound(rules.mapping.begin(), rules.mapping.end(), column,
                         [](const Pair &pair, const std::string &value) { return pair.first < value; });
    if (it == rules.mapping.end() || it->first != column) {
        return false;
    }
    // The trimmed column is written once, however many values it maps to.
    if (rules.trim) {
        appendLine(out, column.c_str(), column.size());
        return true;
    }
    const char *columnStart = starts[rules.column - 1];
    const char *columnEnd = columnStart + column.size();
    for (; it != rules.mapping.end() && it->first == column; ++it) {
        out.append(line, columnStart - line).append(it->second);
        out.append(columnEnd, end - columnEnd).push_back('\n');
    }
    return true;
}

// Gives the parser the columns the expression uses and keeps the line if the result is not 0.
// Other columns are not converted, so they may hold text.
bool LineFilter::evaluateExpression(const char *line, const char *end) {
    // This overwrites the pointers filterEntry stored, which is harmless because it has already
    // copied its column.
    const size_t found = EntryLines::columns(line, starts.data(), ExpressionParser::COLUMN_VARIABLES);
    for (int index : boundColumns) {
        const size_t k = static_cast<size_t>(index);
        // index counts from 0 and messages count from 1: with 3 columns found, index 3 is reported
        // as column 4.
        if (k >= found) {
            Debug(Debug::ERROR) << "Column=" << (k + 1) << " does not exist in line " << std::string(line, end - line)
                                << "\n";
            EXIT(EXIT_FAILURE);
        }
        const std::string text(starts[k], EntryLines::fieldEnd(starts[k]) - starts[k]);
        parser->setColumnValue(k, columnValue(text, k + 1, line, end));
    }
    return parser->evaluate() != 0;
}
