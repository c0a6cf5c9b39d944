// The line rules of filterdb: one mode per run (sorting, filter list, value
// mapping, first lines, join, comparison with the first line, numeric
// comparison, expression, regular expression), prepared once from the
// options and then applied to every entry by one LineFilter per thread.
#ifndef QUELMO_LINEFILTER_H
#define QUELMO_LINEFILTER_H

#include <regex.h>

#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DBReader.h"

class ExpressionParser;
class Parameters;

enum class FilterMode { Sort, FilterFile, Mapping, ExtractLines, Join, BeatsFirst, Comparison, Expression, Regex };

// Everything the threads share; read-only once built.
struct FilterRules {
    FilterMode mode = FilterMode::Regex;
    size_t column = 1;
    bool trim = false;
    bool positive = true;
    bool addSelfMatches = false;
    int op = 6;
    double value = 0;
    int sortMode = 0;
    int columnToTake = -1;
    size_t extractLines = 0;
    std::string expression;
    std::vector<std::string> filterList;
    std::vector<std::pair<std::string, std::string>> mapping;
    std::unordered_map<unsigned int, float> weights;
    bool hasRegex = false;
    regex_t regex;
    DBReader<unsigned int> *join = nullptr;

    // Chooses the mode and loads its lists; refuses options that could only
    // keep or drop every line silently (unknown operator, unreadable file).
    explicit FilterRules(const Parameters &par);
    ~FilterRules();
    FilterRules(const FilterRules &) = delete;
    FilterRules &operator=(const FilterRules &) = delete;
};

// "ge" 0, "le" 1, "e" 2, "ip" 3, "op" 4, "ep" 5, anything else 6.
int mapOperator(const std::string &op);

class LineFilter {
  public:
    explicit LineFilter(const FilterRules &rules);
    ~LineFilter();
    LineFilter(const LineFilter &) = delete;
    LineFilter &operator=(const LineFilter &) = delete;

    // The kept (or rewritten) lines of one entry, in a buffer that the next
    // call reuses.
    std::string &filterEntry(const char *entry, unsigned int key, unsigned int thread);

    // What the rule did with a line: dropped it, kept it as it is (or its
    // column), or wrote a rewritten form itself.
    enum class Decision { Drop, Keep, Written };

  private:
    Decision keepLine(const char *line, const char *end, const std::string &column, size_t lineCount,
                      unsigned int thread, std::string &out);
    bool appendMapped(const char *line, const char *end, const std::string &column, std::string &out);
    bool evaluateExpression(const char *line, const char *end);

    const FilterRules &rules;
    ExpressionParser *parser;
    std::vector<int> boundColumns;
    std::vector<const char *> starts;
    std::vector<std::pair<double, std::string>> sorted;
    std::string out;
    double firstValue;
    std::mt19937 random;
};

#endif
