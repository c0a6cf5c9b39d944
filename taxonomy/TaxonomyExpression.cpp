/*
 * Checks a filter text, then turns it into one of two forms: a bare taxon id that is compared
 * directly, or a compiled expression in which each id N became the call a(N). For an expression,
 * passes() stores the taxon under test in the object and evaluates; the evaluator calls back into
 * acst(), which reads that stored taxon. This shared state means one object must not be used by
 * two threads at once.
 */
#include "TaxonomyExpression.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Debug.h"
#include "NcbiTaxonomy.h"

namespace {
[[noreturn]] void invalid(const std::string &text, const std::string &why) {
    Debug(Debug::ERROR) << "Invalid taxonomy expression " << text << ": " << why << "\n";
    EXIT(EXIT_FAILURE);
}

// Checks the tokens before compiling: only ids, ',', &&, ||, !, parentheses and
// blanks may appear, so a stray word cannot turn into a variable or a silent
// keep-all filter.
void checkTokens(const std::string &text) {
    if (text.empty()) invalid("\"\"", "the text is empty");
    bool anyId = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < text.size() && isdigit(static_cast<unsigned char>(text[j])))
                j++;
            // The length test comes first so that strtoull sees at most ten digits and cannot
            // overflow. 2147483647 is accepted; 2147483648 ends the run.
            if (j - i > 10 || strtoull(text.substr(i, j - i).c_str(), nullptr, 10) > INT_MAX) {
                invalid(text, "taxon id '" + text.substr(i, j - i) + "' is too large");
            }
            anyId = true;
            i = j;
        } else if ((c == '&' || c == '|') && i + 1 < text.size() && text[i + 1] == c) {
            // Only doubled operators get here; a single '&' or '|' falls through to the error
            // branch.
            i += 2;
        } else if (c == ',' || c == '!' || c == '(' || c == ')' || c == ' ') {
            i++;
        } else {
            // Starting one past i keeps the reported token non-empty even when the offending
            // character is itself a lone '&' or '|'.
            size_t j = i + 1;
            while (j < text.size() && !isdigit(static_cast<unsigned char>(text[j])) &&
                   std::string(",!()& |").find(text[j]) == std::string::npos)
                j++;
            invalid(text, "unexpected token '" + text.substr(i, j - i) + "'");
        }
    }
    // Catches texts made of permitted characters only, such as "()" or a single blank.
    if (!anyId) invalid(text, "no taxon id");
}
} // namespace

TaxonomyExpression::TaxonomyExpression(const std::string &text, const NcbiTaxonomy *taxonomy)
    : taxonomy(taxonomy), currentTaxon(0), parser(nullptr), taxonId(0) {
    checkTokens(text);
    bool digitsOnly = true;
    for (char c : text) {
        digitsOnly &= (c >= '0' && c <= '9');
    }
    // With digits only, parser stays null, and that is how passes() knows to use taxonId. A blank
    // next to the id is enough to take the expression route.
    if (digitsOnly) {
        taxonId = static_cast<int>(strtoull(text.c_str(), nullptr, 10));
        return;
    }
    std::string rewritten;
    for (size_t i = 0; i < text.size();) {
        if (isdigit(static_cast<unsigned char>(text[i]))) {
            size_t j = i;
            while (j < text.size() && isdigit(static_cast<unsigned char>(text[j])))
                j++;
            // For example, "2,!9606" becomes "a(2)||!a(9606)".
            rewritten += "a(" + text.substr(i, j - i) + ")";
            i = j;
        } else {
            rewritten += text[i] == ',' ? std::string("||") : std::string(1, text[i]);
            i++;
        }
    }
    te_variable a;
    a.name = "a";
    a.address = reinterpret_cast<const void *>(&TaxonomyExpression::acst);
    a.type = TE_CLOSURE1;
    // The evaluator hands this pointer back to acst(), so the object must stay at its address
    // while the parser exists.
    a.context = this;
    variables.push_back(a);
    parser = new ExpressionParser(rewritten.c_str(), variables);
    if (!parser->isOk()) {
        invalid(text, "it does not parse (operators need a taxon id or a bracket on each side)");
    }
}

TaxonomyExpression::~TaxonomyExpression() {
    delete parser;
}

double TaxonomyExpression::acst(void *context, double x) {
    TaxonomyExpression *e = static_cast<TaxonomyExpression *>(context);
    // The id arrives as a double, which holds any int exactly, so the cast loses nothing.
    return e->taxonomy->IsAncestor(static_cast<int>(x), e->currentTaxon) ? 1.0 : 0.0;
}

bool TaxonomyExpression::passes(int taxon) {
    if (parser == nullptr) {
        return taxonomy->IsAncestor(taxonId, taxon);
    }
    // Must be set before evaluate(), since acst() reads it during the call.
    currentTaxon = taxon;
    const double value = parser->evaluate();
    // A NaN result counts as true.
    return value != 0.0 || std::isnan(value);
}
