// Recursive-descent compiler for filter expressions and the tree evaluator.
//
// Grammar, loosest binding first:
//   list    = or {"," or}
//   or      = and {"||" and}
//   and     = equal {"&&" equal}
//   equal   = compare {("==" | "!=") compare}
//   compare = sum {("<" | "<=" | ">" | ">=") sum}
//   sum     = term {("+" | "-") term}
//   term    = factor {("*" | "/" | "%") factor}
//   factor  = power {"^" power}                  (left associative)
//   power   = {("-" | "+" | "!")} base
//   base    = number | variable | function0 ["(" ")"] | function1 power
//           | functionN "(" or {"," or} ")" | "(" list ")"
// Comparisons and logical operators yield 1.0 or 0.0.
#include "ExpressionCompiler.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Functions travel through this code as const void * (lookup table, token, tree node) and are cast
// back only in call(). The type word beside the pointer is the sole record of its real signature,
// so a wrong arity or closure bit in an entry makes call() use the wrong function type.
typedef double (*fn0)();
typedef double (*fn1)(double);
typedef double (*fn2)(double, double);

double addOp(double a, double b) {
    return a + b;
}
double subOp(double a, double b) {
    return a - b;
}
double mulOp(double a, double b) {
    return a * b;
}
double divOp(double a, double b) {
    return a / b;
}
// The result takes the sign of the dividend and need not be whole: -7 % 3 is -1 and 5.5 % 2 is
// 1.5.
double modOp(double a, double b) {
    return fmod(a, b);
}
double powOp(double a, double b) {
    return pow(a, b);
}
double ltOp(double a, double b) {
    return a < b ? 1.0 : 0.0;
}
double leOp(double a, double b) {
    return a <= b ? 1.0 : 0.0;
}
double gtOp(double a, double b) {
    return a > b ? 1.0 : 0.0;
}
double geOp(double a, double b) {
    return a >= b ? 1.0 : 0.0;
}
double eqOp(double a, double b) {
    return a == b ? 1.0 : 0.0;
}
double neOp(double a, double b) {
    return a != b ? 1.0 : 0.0;
}
// Any value other than zero counts as true, so 0.5 && -2 is 1.0. NaN also differs from zero and
// therefore counts as true here and in orOp.
double andOp(double a, double b) {
    return (a != 0.0 && b != 0.0) ? 1.0 : 0.0;
}
double orOp(double a, double b) {
    return (a != 0.0 || b != 0.0) ? 1.0 : 0.0;
}
// Both sides have been evaluated by the time this runs; the left value is simply dropped, so (1,
// 2, 3) yields 3.
double commaOp(double, double b) {
    return b;
}
double negateOp(double a) {
    return -a;
}
double notOp(double a) {
    return a == 0.0 ? 1.0 : 0.0;
}

double piConst() {
    return 3.14159265358979323846;
}
double eConst() {
    return 2.71828182845904523536;
}
// The cmath names are overloaded, so their bare address would be ambiguous in a cast to const void
// *. These wrappers have one plain double signature that matches the arity given in the table.
double fabsFn(double a) {
    return fabs(a);
}
double acosFn(double a) {
    return acos(a);
}
double asinFn(double a) {
    return asin(a);
}
double atanFn(double a) {
    return atan(a);
}
double atan2Fn(double a, double b) {
    return atan2(a, b);
}
double ceilFn(double a) {
    return ceil(a);
}
double cosFn(double a) {
    return cos(a);
}
double coshFn(double a) {
    return cosh(a);
}
double expFn(double a) {
    return exp(a);
}
double floorFn(double a) {
    return floor(a);
}
// Natural logarithm, reached under the name "ln"; the names "log" and "log10" both lead to
// log10Fn.
double lnFn(double a) {
    return log(a);
}
double log10Fn(double a) {
    return log10(a);
}
double sinFn(double a) {
    return sin(a);
}
double sinhFn(double a) {
    return sinh(a);
}
double sqrtFn(double a) {
    return sqrt(a);
}
double tanFn(double a) {
    return tan(a);
}
double tanhFn(double a) {
    return tanh(a);
}
// Fractions are cut off by the loop bound, so fac(4.7) is 24, and fac(0) and fac(1) skip the loop
// and give 1. The upper limit is 170 because 171! no longer fits in a double.
double facFn(double a) {
    if (a < 0.0 || a > 170.0) {
        return NAN;
    }
    double result = 1.0;
    for (unsigned int i = 2; i <= static_cast<unsigned int>(a); i++) {
        result *= i;
    }
    return result;
}
// Counts the ways to choose r out of n, with both cut down to whole numbers. Negative input or r
// above n gives NaN.
double ncrFn(double n, double r) {
    if (n < 0.0 || r < 0.0 || n < r) {
        return NAN;
    }
    unsigned long un = static_cast<unsigned long>(n);
    unsigned long ur = static_cast<unsigned long>(r);
    // Choosing r or n - r items gives the same count, so the smaller one is used to shorten the
    // loop: ncr(10, 8) runs as ncr(10, 2).
    if (ur > un / 2) {
        ur = un - ur;
    }
    double result = 1.0;
    for (unsigned long i = 1; i <= ur; i++) {
        // Multiplying before dividing keeps the intermediate results whole, because after step i
        // the value is itself a binomial coefficient. For ncr(5, 2) the steps are 1 * 4 / 1 = 4
        // and 4 * 5 / 2 = 10.
        result = result * (un - ur + i) / i;
    }
    return result;
}
// Ordered selections are the unordered ones times the r! orders of each: npr(5, 2) = 10 * 2 = 20.
// A NaN from either factor carries through to the result.
double nprFn(double n, double r) {
    return ncrFn(n, r) * facFn(r);
}

// Built-in functions, kept sorted by name.
const te_variable builtins[] = {
    {"abs", (const void *)fabsFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"acos", (const void *)acosFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"asin", (const void *)asinFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"atan", (const void *)atanFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"atan2", (const void *)atan2Fn, TE_FUNCTION2 | TE_FLAG_PURE, NULL},
    {"ceil", (const void *)ceilFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"cos", (const void *)cosFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"cosh", (const void *)coshFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"e", (const void *)eConst, TE_FUNCTION0 | TE_FLAG_PURE, NULL},
    {"exp", (const void *)expFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"fac", (const void *)facFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"floor", (const void *)floorFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"ln", (const void *)lnFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"log", (const void *)log10Fn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"log10", (const void *)log10Fn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"ncr", (const void *)ncrFn, TE_FUNCTION2 | TE_FLAG_PURE, NULL},
    {"npr", (const void *)nprFn, TE_FUNCTION2 | TE_FLAG_PURE, NULL},
    {"pi", (const void *)piConst, TE_FUNCTION0 | TE_FLAG_PURE, NULL},
    {"pow", (const void *)powOp, TE_FUNCTION2 | TE_FLAG_PURE, NULL},
    {"sin", (const void *)sinFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"sinh", (const void *)sinhFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"sqrt", (const void *)sqrtFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"tan", (const void *)tanFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
    {"tanh", (const void *)tanhFn, TE_FUNCTION1 | TE_FLAG_PURE, NULL},
};

// Keeps the low five bits, so that flags above them, such as the pure flag, do not disturb
// comparisons with TE_CONSTANT and TE_VARIABLE.
int kind(int type) {
    return type & 0x1F;
}
bool isFunction(int type) {
    return (type & TE_FUNCTION0) != 0;
}
bool isClosure(int type) {
    return (type & TE_CLOSURE0) != 0;
}
// The low three bits are an argument count only if a function or closure bit is set, which limits
// calls to 7 arguments. Constants and variables report 0, so tree walks treat them as leaves.
int arity(int type) {
    return (type & (TE_FUNCTION0 | TE_CLOSURE0)) ? (type & 7) : 0;
}

// TOK_NULL means that nothing has been recognised yet and keeps the scanner running over blanks.
// TOK_VARIABLE also stands for functions and closures; State::type tells them apart.
enum Token { TOK_NULL, TOK_ERROR, TOK_END, TOK_SEP, TOK_OPEN, TOK_CLOSE, TOK_NUMBER, TOK_VARIABLE, TOK_INFIX };

// Scanner position plus one token of lookahead. The token decides which union member is valid:
// value for a number, bound for a variable, function for an operator or callable. Reading the next
// token may overwrite the union, type and context, so the parser copies what it needs first. The
// expression text and lookup table are borrowed.
struct State {
    const char *start;
    const char *next;
    Token token;
    int type;
    union {
        double value;
        const double *bound;
        const void *function;
    };
    void *context;
    const te_variable *lookup;
    int lookupLen;
};

// Allocates a node that takes over its operands; te_free() on the parent releases them too. The
// caller still has to fill in value, bound or function. Operands left NULL are what complete()
// later detects.
te_expr *newExpr(int type, te_expr *a = NULL, te_expr *b = NULL) {
    te_expr *e = new te_expr();
    e->type = type;
    e->context = NULL;
    e->parameters[0] = a;
    e->parameters[1] = b;
    return e;
}

// Caller entries are searched first, so they shadow a built-in of the same name. The built-ins are
// scanned linearly as well, so a lookup does not depend on their order.
const te_variable *findVariable(const State &s, const char *name, size_t len) {
    for (int i = 0; i < s.lookupLen; i++) {
        const te_variable &v = s.lookup[i];
        // The name is a slice of the expression without a terminator. Equal first len characters
        // plus an end at v.name[len] make it a whole match: the slice "atan" fits "atan" but not
        // "atan2".
        if (v.name != NULL && strncmp(v.name, name, len) == 0 && v.name[len] == '\0') {
            return &v;
        }
    }
    for (const te_variable &v : builtins) {
        if (strncmp(v.name, name, len) == 0 && v.name[len] == '\0') {
            return &v;
        }
    }
    return NULL;
}

// An operator token is identified by the address of its function alone. The parser levels compare
// these addresses, so two operators must not share one function.
void setInfix(State &s, fn2 f, size_t width) {
    s.token = TOK_INFIX;
    s.function = (const void *)f;
    s.next += width;
}

void nextToken(State &s) {
    s.token = TOK_NULL;
    while (s.token == TOK_NULL) {
        const char c = *s.next;
        if (c == '\0') {
            s.token = TOK_END;
            return;
        }
        // A sign is never part of a number; it arrives as an operator token and is handled by
        // parsePower(). The extent of the literal is left to strtod, so forms such as 1e3 are
        // accepted, while a lone "." converts nothing and becomes an error.
        if ((c >= '0' && c <= '9') || c == '.') {
            char *end;
            s.value = strtod(s.next, &end);
            if (end == s.next) {
                s.token = TOK_ERROR;
                return;
            }
            s.next = end;
            s.token = TOK_NUMBER;
            return;
        }
        // A '$' may only start a name, since the loop below accepts just letters, digits and
        // underscores after it.
        if (isalpha(static_cast<unsigned char>(c)) || c == '$' || c == '_') {
            const char *begin = s.next;
            s.next++;
            while (isalnum(static_cast<unsigned char>(*s.next)) || *s.next == '_') {
                s.next++;
            }
            const te_variable *var = findVariable(s, begin, static_cast<size_t>(s.next - begin));
            if (var == NULL) {
                s.token = TOK_ERROR;
                return;
            }
            s.type = var->type;
            s.context = var->context;
            if (kind(var->type) == TE_VARIABLE) {
                s.token = TOK_VARIABLE;
                s.bound = static_cast<const double *>(var->address);
            } else if (isFunction(var->type) || isClosure(var->type)) {
                s.token = TOK_VARIABLE;
                s.function = var->address;
            } else {
                s.token = TOK_ERROR;
            }
            return;
        }
        // Reading one character ahead stays inside the string: c is not the terminator, so next[1]
        // is at worst the terminator itself.
        const char d = s.next[1];
        switch (c) {
        case '+':
            setInfix(s, addOp, 1);
            break;
        case '-':
            setInfix(s, subOp, 1);
            break;
        case '*':
            setInfix(s, mulOp, 1);
            break;
        case '/':
            setInfix(s, divOp, 1);
            break;
        case '%':
            setInfix(s, modOp, 1);
            break;
        case '^':
            setInfix(s, powOp, 1);
            break;
        case '<':
            d == '=' ? setInfix(s, leOp, 2) : setInfix(s, ltOp, 1);
            break;
        case '>':
            d == '=' ? setInfix(s, geOp, 2) : setInfix(s, gtOp, 1);
            break;
        case '=':
            if (d == '=') {
                setInfix(s, eqOp, 2);
            } else {
                s.token = TOK_ERROR;
            }
            break;
        case '!':
            if (d == '=') {
                setInfix(s, neOp, 2);
            } else {
                // '!' shares the operator token so that parsePower() can collect it as a prefix.
                // No binary level lists notOp, so in "2 ! 3" the token is left over and the
                // compile fails.
                s.token = TOK_INFIX;
                s.function = (const void *)notOp;
                s.next++;
            }
            break;
        case '&':
            if (d == '&') {
                setInfix(s, andOp, 2);
            } else {
                s.token = TOK_ERROR;
            }
            break;
        case '|':
            if (d == '|') {
                setInfix(s, orOp, 2);
            } else {
                s.token = TOK_ERROR;
            }
            break;
        case '(':
            s.token = TOK_OPEN;
            s.next++;
            break;
        case ')':
            s.token = TOK_CLOSE;
            s.next++;
            break;
        case ',':
            s.token = TOK_SEP;
            s.next++;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            // The token stays TOK_NULL, so the loop goes on with the next character.
            s.next++;
            break;
        default:
            s.token = TOK_ERROR;
            break;
        }
    }
}

te_expr *parseList(State &s);
te_expr *parseOr(State &s);
te_expr *parsePower(State &s);

// Parses one operand and leaves the token behind it current. It returns a node even on failure, so
// callers need no NULL check. TOK_ERROR is never stepped over: the operator and comma loops stop
// at it, and te_compile() finds it at the end.
te_expr *parseBase(State &s) {
    te_expr *ret = NULL;
    switch (s.token) {
    case TOK_NUMBER:
        ret = newExpr(TE_CONSTANT);
        ret->value = s.value;
        nextToken(s);
        break;
    case TOK_VARIABLE: {
        if (kind(s.type) == TE_VARIABLE) {
            ret = newExpr(TE_VARIABLE);
            ret->bound = s.bound;
            nextToken(s);
            break;
        }
        // Arity, function and context are taken out of the state before nextToken() replaces them.
        const int n = arity(s.type);
        ret = newExpr(s.type);
        ret->function = s.function;
        ret->context = s.context;
        nextToken(s);
        if (n == 0) {
            // The parentheses are optional for functions without arguments: "pi" and "pi()" build
            // the same node, while "pi(1)" is an error.
            if (s.token == TOK_OPEN) {
                nextToken(s);
                if (s.token != TOK_CLOSE) {
                    s.token = TOK_ERROR;
                } else {
                    nextToken(s);
                }
            }
        } else if (n == 1) {
            // A single argument needs no parentheses and ends before '^', so sin 2^2 means (sin
            // 2)^2. Parentheses after the name are read as an ordinary bracketed list, so abs(1,
            // -2) evaluates to 2.
            ret->parameters[0] = parsePower(s);
        } else {
            if (s.token != TOK_OPEN) {
                s.token = TOK_ERROR;
                break;
            }
            int i;
            for (i = 0; i < n; i++) {
                nextToken(s);
                // Arguments are read one level below the list, otherwise the comma operator would
                // swallow the separators.
                ret->parameters[i] = parseOr(s);
                if (s.token != TOK_SEP) {
                    break;
                }
            }
            // The loop breaks with i at the last argument read. For pow(2,3) that is 1 = n - 1
            // with ')' current. pow(2) stops at i = 0, and pow(2,3,4) leaves the loop with a
            // separator still current, so both are errors.
            if (s.token != TOK_CLOSE || i != n - 1) {
                s.token = TOK_ERROR;
            } else {
                nextToken(s);
            }
        }
        break;
    }
    case TOK_OPEN:
        nextToken(s);
        ret = parseList(s);
        if (s.token != TOK_CLOSE) {
            s.token = TOK_ERROR;
        } else {
            nextToken(s);
        }
        break;
    default:
        ret = newExpr(TE_CONSTANT);
        ret->value = NAN;
        s.token = TOK_ERROR;
        break;
    }
    return ret;
}

te_expr *parsePower(State &s) {
    // Unary signs and negation bind tighter than '^', so -2^2 is 4.
    bool negate = false;
    // Minus signs cancel in pairs, but negations are counted, because !!5 is 1 and not 5: the
    // inner one gives 0, the outer one 1. A unary plus adds no node.
    int nots = 0;
    while (s.token == TOK_INFIX && (s.function == (const void *)addOp || s.function == (const void *)subOp ||
                                    s.function == (const void *)notOp)) {
        if (s.function == (const void *)subOp) {
            negate = !negate;
        } else if (s.function == (const void *)notOp) {
            nots++;
        }
        nextToken(s);
    }
    te_expr *ret = parseBase(s);
    if (negate) {
        te_expr *e = newExpr(TE_FUNCTION1 | TE_FLAG_PURE, ret);
        e->function = (const void *)negateOp;
        ret = e;
    }
    for (int i = 0; i < nots; i++) {
        te_expr *e = newExpr(TE_FUNCTION1 | TE_FLAG_PURE, ret);
        e->function = (const void *)notOp;
        ret = e;
    }
    return ret;
}

// One left-associative level of binary operators.
template <te_expr *(*Next)(State &)> te_expr *parseLevel(State &s, const fn2 *ops, int opCount) {
    // Operands come from the next tighter level. Folding each result into the left side makes
    // 8-3-2 equal to (8-3)-2 = 3, and likewise 2^3^2 equal to (2^3)^2 = 64.
    te_expr *ret = Next(s);
    while (s.token == TOK_INFIX) {
        fn2 op = NULL;
        for (int i = 0; i < opCount; i++) {
            if (s.function == (const void *)ops[i]) {
                op = ops[i];
            }
        }
        // The operator belongs to a looser level or is a misplaced '!'. It is left as the current
        // token for the callers to judge.
        if (op == NULL) {
            break;
        }
        nextToken(s);
        te_expr *rhs = Next(s);
        ret = newExpr(TE_FUNCTION2 | TE_FLAG_PURE, ret, rhs);
        ret->function = (const void *)op;
    }
    return ret;
}

// Operators in one table share a precedence. The count passed to parseLevel() has to match the
// table length, since the template sees only a pointer.
const fn2 factorOps[] = {powOp};
const fn2 termOps[] = {mulOp, divOp, modOp};
const fn2 sumOps[] = {addOp, subOp};
const fn2 compareOps[] = {ltOp, leOp, gtOp, geOp};
const fn2 equalOps[] = {eqOp, neOp};
const fn2 andOps[] = {andOp};
const fn2 orOps[] = {orOp};

te_expr *parseFactor(State &s) {
    return parseLevel<parsePower>(s, factorOps, 1);
}
te_expr *parseTerm(State &s) {
    return parseLevel<parseFactor>(s, termOps, 3);
}
te_expr *parseSum(State &s) {
    return parseLevel<parseTerm>(s, sumOps, 2);
}
te_expr *parseCompare(State &s) {
    return parseLevel<parseSum>(s, compareOps, 4);
}
te_expr *parseEqual(State &s) {
    return parseLevel<parseCompare>(s, equalOps, 2);
}
te_expr *parseAnd(State &s) {
    return parseLevel<parseEqual>(s, andOps, 1);
}
te_expr *parseOr(State &s) {
    return parseLevel<parseAnd>(s, orOps, 1);
}

// Loosest level, used for the whole expression and inside plain brackets. The comma becomes an
// ordinary binary node whose value is its right side.
te_expr *parseList(State &s) {
    te_expr *ret = parseOr(s);
    while (s.token == TOK_SEP) {
        nextToken(s);
        te_expr *rhs = parseOr(s);
        ret = newExpr(TE_FUNCTION2 | TE_FLAG_PURE, ret, rhs);
        ret->function = (const void *)commaOp;
    }
    return ret;
}

double call(const te_expr *n, const double *a) {
    const bool closure = isClosure(n->type);
    const void *f = n->function;
    void *c = n->context;
    // The key is the argument count, plus 8 for closures: a function of two arguments is case 2, a
    // closure of two is case 10. Closures receive their context pointer as an extra first
    // argument.
    switch (arity(n->type) | (closure ? 8 : 0)) {
    case 0:
        return ((fn0)f)();
    case 1:
        return ((fn1)f)(a[0]);
    case 2:
        return ((fn2)f)(a[0], a[1]);
    case 3:
        return ((double (*)(double, double, double))f)(a[0], a[1], a[2]);
    case 4:
        return ((double (*)(double, double, double, double))f)(a[0], a[1], a[2], a[3]);
    case 5:
        return ((double (*)(double, double, double, double, double))f)(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return ((double (*)(double, double, double, double, double, double))f)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
        return ((double (*)(double, double, double, double, double, double, double))f)(a[0], a[1], a[2], a[3], a[4],
                                                                                       a[5], a[6]);
    case 8:
        return ((double (*)(void *))f)(c);
    case 9:
        return ((double (*)(void *, double))f)(c, a[0]);
    case 10:
        return ((double (*)(void *, double, double))f)(c, a[0], a[1]);
    case 11:
        return ((double (*)(void *, double, double, double))f)(c, a[0], a[1], a[2]);
    case 12:
        return ((double (*)(void *, double, double, double, double))f)(c, a[0], a[1], a[2], a[3]);
    case 13:
        return ((double (*)(void *, double, double, double, double, double))f)(c, a[0], a[1], a[2], a[3], a[4]);
    case 14:
        return ((double (*)(void *, double, double, double, double, double, double))f)(c, a[0], a[1], a[2], a[3], a[4],
                                                                                       a[5]);
    case 15:
        return ((double (*)(void *, double, double, double, double, double, double, double))f)(c, a[0], a[1], a[2],
                                                                                               a[3], a[4], a[5], a[6]);
    default:
        return NAN;
    }
}

// Folds pure functions whose arguments are all constants.
void optimize(te_expr *n) {
    // Variables are never folded, since their value is read through the bound pointer at each
    // evaluation.
    if (kind(n->type) == TE_CONSTANT || kind(n->type) == TE_VARIABLE) {
        return;
    }
    // An impure function must run on every evaluation, but constant parts inside its arguments can
    // still be folded.
    if (!(n->type & TE_FLAG_PURE)) {
        for (int i = 0; i < arity(n->type); i++) {
            optimize(n->parameters[i]);
        }
        return;
    }
    // Stays true for a pure function without arguments, so pi becomes a constant. In 2*3+x the
    // product folds to 6 and the sum remains; x+2+3 folds nothing, because it is parsed as
    // (x+2)+3.
    bool known = true;
    for (int i = 0; i < arity(n->type); i++) {
        optimize(n->parameters[i]);
        if (kind(n->parameters[i]->type) != TE_CONSTANT) {
            known = false;
        }
    }
    if (known) {
        // The value has to be computed before the operands are freed, and the loop needs the old
        // type for its arity. Once the type is TE_CONSTANT, the node counts as a leaf for
        // te_eval() and te_free().
        const double value = te_eval(n);
        for (int i = 0; i < arity(n->type); i++) {
            te_free(n->parameters[i]);
            n->parameters[i] = NULL;
        }
        n->type = TE_CONSTANT;
        n->value = value;
    }
}

// Confirms that the operands a node's type calls for are present throughout the tree. It has to
// run before optimize(), which follows operand pointers without checking them.
bool complete(const te_expr *n) {
    if (n == NULL) {
        return false;
    }
    for (int i = 0; i < arity(n->type); i++) {
        if (!complete(n->parameters[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Returns a tree the caller releases with te_free(), or NULL on failure. The tree keeps no pointer
// to the text or the table itself, but it does keep the variable addresses and closure contexts
// taken from the table, which must stay valid as long as it is evaluated.
te_expr *te_compile(const char *expression, const te_variable *variables, int varCount, int *error) {
    State s;
    s.start = expression;
    s.next = expression;
    s.lookup = variables;
    s.lookupLen = varCount;
    s.context = NULL;
    s.type = 0;
    nextToken(s);
    te_expr *root = parseList(s);
    // Leftover input such as the second number in "1 2" ends parsing with a token other than
    // TOK_END and is rejected here.
    if (s.token != TOK_END || !complete(root)) {
        te_free(root);
        if (error != NULL) {
            // Offset of the scanner when parsing stopped, which lies behind an unknown name: "foo"
            // reports 3. Offset 0, as for an empty text, is reported as 1, because 0 means
            // success.
            int position = static_cast<int>(s.next - s.start);
            *error = position == 0 ? 1 : position;
        }
        return NULL;
    }
    optimize(root);
    if (error != NULL) {
        *error = 0;
    }
    return root;
}

double te_eval(const te_expr *n) {
    if (n == NULL) {
        return NAN;
    }
    switch (kind(n->type)) {
    case TE_CONSTANT:
        return n->value;
    case TE_VARIABLE:
        // Read afresh on each call, so one compiled tree can be evaluated repeatedly while the
        // caller changes the variables.
        return *n->bound;
    default:
        break;
    }
    double args[TE_MAX_ARITY];
    const int count = arity(n->type);
    for (int i = 0; i < count; i++) {
        // All arguments are evaluated, left to right, before the call. The operators && and ||
        // therefore do not short-circuit, and a closure on their right side runs even if the left
        // side decides the result.
        args[i] = te_eval(n->parameters[i]);
    }
    return call(n, args);
}

// Releases the node and its operands, but not bound variables, functions or contexts, which belong
// to the caller. NULL is accepted, so partly built trees from a failed parse can be freed as well.
void te_free(te_expr *n) {
    if (n == NULL) {
        return;
    }
    for (int i = 0; i < arity(n->type); i++) {
        te_free(n->parameters[i]);
    }
    delete n;
}
