// One compiled POSIX extended regular expression for yes/no matching: the
// prefilter's same-database test, tar2db's include and exclude filters and
// the header summariser. Compiled once, then only matched (from any thread).
#ifndef QUELMO_PATTERNCOMPILER_H
#define QUELMO_PATTERNCOMPILER_H

#include <regex.h>

#include "Debug.h"

class PatternCompiler {
  public:
    // REG_NEWLINE: '.' and [^...] do not match a line feed, ^ and $ also
    // match next to one. A pattern that does not compile ends the process.
    explicit PatternCompiler(const char *pattern) {
        if (regcomp(&regex, pattern, REG_EXTENDED | REG_NEWLINE) != 0) {
            Debug(Debug::ERROR) << "Error in regex " << pattern << "\n";
            EXIT(EXIT_FAILURE);
        }
    }

    ~PatternCompiler() { regfree(&regex); }

    PatternCompiler(const PatternCompiler &) = delete;
    PatternCompiler &operator=(const PatternCompiler &) = delete;

    // True when the expression matches anywhere in target.
    bool matches(const char *target) const { return regexec(&regex, target, 0, nullptr, 0) == 0; }

  private:
    regex_t regex;
};

#endif
