// Binding of the column variables and the search for the columns an expression reads.
#include "ExpressionParser.h"

#include <set>
#include <string>

namespace {
// "$1" .. "$128", built once and shared by every parser. Never destroyed:
// when one thread ends the process with a fatal error, others may still be
// compiling or evaluating expressions that point at these names.
const std::vector<std::string> &columnNames() {
    static const std::vector<std::string> *names = [] {
        std::vector<std::string> *n = new std::vector<std::string>();
        n->reserve(ExpressionParser::COLUMN_VARIABLES);
        for (size_t k = 1; k <= ExpressionParser::COLUMN_VARIABLES; k++) {
            n->push_back("$" + std::to_string(k));
        }
        return n;
    }();
    return *names;
}
} // namespace

ExpressionParser::ExpressionParser(const char *expression) : expr(NULL), values(), errorPosition(0) {
    compile(expression, std::vector<te_variable>());
}

ExpressionParser::ExpressionParser(const char *expression, const std::vector<te_variable> &extra)
    : expr(NULL), values(), errorPosition(0) {
    compile(expression, extra);
}

void ExpressionParser::compile(const char *expression, const std::vector<te_variable> &extra) {
    const std::vector<std::string> &names = columnNames();
    variables = extra;
    variables.reserve(extra.size() + COLUMN_VARIABLES);
    for (size_t k = 0; k < COLUMN_VARIABLES; k++) {
        te_variable var = {names[k].c_str(), &values[k], TE_VARIABLE, NULL};
        variables.push_back(var);
    }
    expr = te_compile(expression, variables.data(), static_cast<int>(variables.size()), &errorPosition);
}

ExpressionParser::~ExpressionParser() {
    if (expr != NULL) {
        te_free(expr);
    }
}

void ExpressionParser::findBound(const te_expr *node, int depth, std::vector<const double *> &bound) {
    const int kind = node->type & 0x1F;
    if (kind == TE_VARIABLE) {
        bound.push_back(node->bound);
    } else if (kind == TE_CONSTANT) {
        return;
    } else if ((node->type & 0x18) != 0) {
        const int arity = node->type & 7;
        for (int i = 0; i < arity; i++) {
            findBound(node->parameters[i], depth + 1, bound);
        }
    }
}

std::vector<int> ExpressionParser::findBindableIndices() {
    std::vector<const double *> bound;
    if (expr != NULL) {
        findBound(expr, 0, bound);
    }
    std::set<int> indices;
    const double *first = values;
    const double *end = values + COLUMN_VARIABLES;
    for (const double *address : bound) {
        // An extra variable lives outside the column values; turning its address
        // into a column index would make the caller read a column that is not there.
        if (address >= first && address < end) {
            indices.insert(static_cast<int>(address - first));
        }
    }
    return std::vector<int>(indices.begin(), indices.end());
}
