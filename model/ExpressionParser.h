// Compiled filter expression over the numeric columns of a text line. The column
// variables "$1" .. "$128" read the values set with setColumnValue; callers may add
// variables of their own (taxonomy predicates, prefilter values), which are looked
// up before the column variables. Compile once per thread, evaluate per line.
#ifndef QUELMO_EXPRESSION_PARSER_H
#define QUELMO_EXPRESSION_PARSER_H

#include "ExpressionCompiler.h"

#include <cstddef>
#include <vector>

class ExpressionParser {
  public:
    static constexpr size_t COLUMN_VARIABLES = 128;

    explicit ExpressionParser(const char *expression);
    ExpressionParser(const char *expression, const std::vector<te_variable> &extra);
    ~ExpressionParser();

    // 0 when the expression compiled, else the position where compilation failed.
    int getError() const { return errorPosition; }
    bool isOk() const { return errorPosition == 0; }

    // Value of the column variable numbered index + 1; indices past the last
    // column variable are ignored.
    void setColumnValue(size_t index, double value) {
        if (index < COLUMN_VARIABLES) {
            values[index] = value;
        }
    }

    double evaluate() { return te_eval(expr); }

    // 0-based indices of the column variables that occur in the expression,
    // ascending, each once. Variables bound elsewhere (extra variables) are left out.
    std::vector<int> findBindableIndices();

    // Collects the value addresses of the variable nodes below node.
    void findBound(const te_expr *node, int depth, std::vector<const double *> &bound);

  private:
    ExpressionParser(const ExpressionParser &) = delete;
    ExpressionParser &operator=(const ExpressionParser &) = delete;

    void compile(const char *expression, const std::vector<te_variable> &extra);

    te_expr *expr;
    std::vector<te_variable> variables;
    double values[COLUMN_VARIABLES];

  public:
    int errorPosition;
};

#endif
