// Small compiler and evaluator for arithmetic and logical expressions over double
// values, in the style of TinyExpr: te_compile builds a tree once, te_eval walks it.
// Identifiers may begin with '$' (column variables such as "$3"); besides
// + - * / % ^ , and parentheses it knows ! != && || < <= == > >=.
// Used by ExpressionParser, which binds the column variables of a text line.
#ifndef QUELMO_EXPRESSION_COMPILER_H
#define QUELMO_EXPRESSION_COMPILER_H

// Node and variable type words. The low five bits tell the kind: 0 a bound
// variable, 1 a constant, 8..15 a function of arity 0..7, 16..23 a closure of
// arity 0..7 (a function that also receives a context pointer first).
enum {
    TE_VARIABLE = 0,
    TE_CONSTANT = 1,

    TE_FUNCTION0 = 8,
    TE_FUNCTION1,
    TE_FUNCTION2,
    TE_FUNCTION3,
    TE_FUNCTION4,
    TE_FUNCTION5,
    TE_FUNCTION6,
    TE_FUNCTION7,

    TE_CLOSURE0 = 16,
    TE_CLOSURE1,
    TE_CLOSURE2,
    TE_CLOSURE3,
    TE_CLOSURE4,
    TE_CLOSURE5,
    TE_CLOSURE6,
    TE_CLOSURE7,

    // A pure function of constant arguments is folded into a constant at compile time.
    TE_FLAG_PURE = 32
};

static const int TE_MAX_ARITY = 7;

struct te_expr {
    int type;
    union {
        double value;
        const double *bound;
        const void *function;
    };
    void *context;
    te_expr *parameters[TE_MAX_ARITY];
};

// A name the expression may use: a double to read (TE_VARIABLE), or a function or
// closure whose arity is in the type word. The caller owns name, address and context.
struct te_variable {
    const char *name;
    const void *address;
    int type;
    void *context;
};

// Compiles expression against the given variables (searched in order before the
// built-in functions). Returns null on failure and sets *error to the 1-based
// position where parsing stopped; on success *error is 0.
te_expr *te_compile(const char *expression, const te_variable *variables, int varCount, int *error);

double te_eval(const te_expr *n);

void te_free(te_expr *n);

#endif
