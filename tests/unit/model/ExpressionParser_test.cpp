// Filter expressions: compilation, evaluation and the column indices they read.
#include "ExpressionParser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compiles filter expressions and checks their value, their error code and the columns they refer
// to. A parser is built from the text, optionally with extra variables, then column values are
// set, and evaluate() works on the values set last. Columns are written from $1 in the text but
// counted from 0 in setColumnValue and findBindableIndices, so $3 is index 2.
struct EvalCase {
    const char *expression;
    double expected;
};

// Some rules differ from common notation: powers group from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64,
// and the sign binds tighter than the power, so -2 ^ 2 is 4. A comma list yields its last value.
TEST(ExpressionParser, EvaluatesOperatorsOverColumns) {
    // $1 = 10, $2 = 20, $3 = 0.5
    const EvalCase cases[] = {
        {"$1 * $2 >= 200", 1.0},
        {"$1 * $2 > 200", 0.0},
        {"$1 + $2 * 2", 50.0},
        {"($1 + $2) * 2", 60.0},
        {"$2 / $1 - 1", 1.0},
        {"$2 % 7", 6.0},
        {"2 ^ 3 ^ 2", 64.0},
        {"-2 ^ 2", 4.0},
        {"$1 == 10 && $3 < 1", 1.0},
        {"$1 != 10 || $3 <= 0.5", 1.0},
        {"!($1 > 5)", 0.0},
        {"!0 + 1", 2.0},
        {"$1 < 5 || $2 < 5", 0.0},
        {"1 + 2 < 4 == 1", 1.0},
        {"sqrt(16) + abs(-1)", 5.0},
        {"pow(2, 10)", 1024.0},
        {"1, 2, 3", 3.0},
        {"1e-3 * 1000", 1.0},
    };
    for (const EvalCase &c : cases) {
        ExpressionParser parser(c.expression);
        // A failed compilation ends the test here, before anything is evaluated.
        ASSERT_EQ(parser.getError(), 0) << c.expression;
        parser.setColumnValue(0, 10.0);
        parser.setColumnValue(1, 20.0);
        parser.setColumnValue(2, 0.5);
        EXPECT_DOUBLE_EQ(parser.evaluate(), c.expected) << c.expression;
    }
}

// Column numbers are valid from $1 to $128, so $0 and $129 fail to compile. Single =, & and | are
// not operators, and a wrong argument count is an error as well.
TEST(ExpressionParser, RejectsMalformedExpressions) {
    const char *cases[] = {"$1 = 2", "$1 & $2", "$1 | $2", "$129 > 1", "$0",     "1 +",
                           "(1",     "1)",      "foo(1)",  "",         "pow(1)", "1 ! 2"};
    for (const char *expression : cases) {
        ExpressionParser parser(expression);
        EXPECT_NE(parser.getError(), 0) << expression;
    }
}

// Indices come back in ascending order whatever their order in the text: $12 before $5 gives {4,
// 11}. A repeated column is listed once, and a constant gives an empty list.
TEST(ExpressionParser, FindsColumnIndicesSortedOnce) {
    struct Case {
        const char *expression;
        std::vector<int> expected;
    } cases[] = {
        {"$1 * $2 >= 200", {0, 1}},     {"$3 + $3 * $1", {0, 2}}, {"42", {}}, {"1 + 2", {}}, {"$128", {127}},
        {"$12 > 0 && $5 < 1", {4, 11}},
    };
    for (const Case &c : cases) {
        ExpressionParser parser(c.expression);
        ASSERT_EQ(parser.getError(), 0) << c.expression;
        EXPECT_EQ(parser.findBindableIndices(), c.expected) << c.expression;
    }
    ExpressionParser constant("42");
    EXPECT_EQ(constant.evaluate(), 42.0);
}

// Index 127 is the last column. Larger indices are dropped without touching the stored values, so
// the result stays 3.
TEST(ExpressionParser, ColumnsBeyondTheLastAreIgnored) {
    ExpressionParser parser("$128");
    parser.setColumnValue(127, 3.0);
    parser.setColumnValue(128, 9.0);
    parser.setColumnValue(100000, 9.0);
    EXPECT_EQ(parser.evaluate(), 3.0);
}

double alwaysSeven() {
    return 7.0;
}
// The context pointer of the te_variable entry arrives as the first argument, ahead of those
// written in the expression.
double plusContext(void *context, double x) {
    return x + *static_cast<double *>(context);
}

// An extra variable named like a column hides it: the result is 5 * 2 = 10, and the 100 set for
// column 0 has no effect. The variable is bound by address, so it must live as long as the parser
// is evaluated.
TEST(ExpressionParser, ExtraVariablesComeFirst) {
    double shadow = 5.0;
    std::vector<te_variable> extra = {{"$1", &shadow, TE_VARIABLE, NULL}};
    ExpressionParser parser("$1 * 2", extra);
    ASSERT_EQ(parser.getError(), 0);
    parser.setColumnValue(0, 100.0);
    EXPECT_EQ(parser.evaluate(), 10.0);
}

// The sum is 7 + (2 + 0.5) = 9.5. A function without arguments may be written without parentheses,
// and neither function shows up among the column indices.
TEST(ExpressionParser, ExtraFunctionsAndClosures) {
    double offset = 0.5;
    std::vector<te_variable> extra = {
        {"seven", (const void *)alwaysSeven, TE_FUNCTION0, NULL},
        {"shift", (const void *)plusContext, TE_CLOSURE1, &offset},
    };
    ExpressionParser parser("seven + shift($1)", extra);
    ASSERT_EQ(parser.getError(), 0);
    parser.setColumnValue(0, 2.0);
    EXPECT_EQ(parser.evaluate(), 9.5);
    EXPECT_EQ(parser.findBindableIndices(), std::vector<int>{0});
}

// Extra variables live outside the column values: their addresses must not turn
// into column indices, which callers would use to read non-existent columns.
TEST(ExpressionParser, ExtraVariablesAreNotColumns) {
    double before = 1.0;
    double after = 2.0;
    std::vector<te_variable> extra = {{"low", &before, TE_VARIABLE, NULL}, {"high", &after, TE_VARIABLE, NULL}};
    ExpressionParser parser("low + high + $2", extra);
    ASSERT_EQ(parser.getError(), 0);
    EXPECT_EQ(parser.findBindableIndices(), std::vector<int>{1});
}

// Division by zero is no error; the infinity reaches the caller.
TEST(ExpressionParser, DivisionByZeroFollowsIeee) {
    ExpressionParser parser("1 / $1");
    parser.setColumnValue(0, 0.0);
    EXPECT_TRUE(std::isinf(parser.evaluate()));
}

} // namespace
