// Whether the inputs of a search have the types that the --search-type the
// user asked for compares: a search of the wrong types would otherwise run as
// another search without a word (proteins with --search-type 3 as a protein
// search) or fail later at a step that cannot say why (no ORF, a k-mer size).
// Shared by search, map, taxonomy, linsearch and the easy searches, which
// check before their first step.
#ifndef QUELMO_SEARCH_TYPE_CHECK_H
#define QUELMO_SEARCH_TYPE_CHECK_H

#include <string>

class Parameters;

struct SearchInput {
    // the input as the user named it
    std::string path;
    // type of the sequences it holds (its database type, or the type a
    // target index was built from); -1: not known before the run, not checked
    int dbtype;
};

struct SearchIndex {
    // empty: the target is searched without an index
    std::string path;
    // what the index holds: amino acids (for a nucleotide target, its
    // translated reading frames) or nucleotides
    int seqType;
    // the command that builds it
    const char *builder;
    // whether QUELMO_IGNORE_INDEX makes the search pass it by
    bool canBeIgnored;
};

// Ends the process with an error naming the input (query or target, and its
// path) whose type the asked --search-type does not compare. --search-type
// 0 passes, and so does an input of unknown type.
void refuseWrongSearchType(int searchType, const SearchInput &query, const SearchInput &target,
                           const SearchIndex &index);

// The check of easy-search and easy-linsearch, whose query files (and target,
// when it is a file) are guessed as createdb will type them (or as --dbtype
// says); a target database is taken with its index as the search will.
void refuseWrongEasySearchType(const Parameters &par, bool linsearch);

#endif
