// The search type check of the search workflows.
#include "SearchTypeCheck.h"

#include <cstdlib>
#include <vector>

#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "LinsearchIndexReader.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "SequenceTypeGuess.h"
#include "Util.h"

namespace {
// The opening half of both error messages below; the caller appends ", but" and what was found.
// Any value other than 1, 2 and 3 takes the text of type 4; 0 never gets here, because
// refuseWrongSearchType returns first.
const char *asked(int searchType) {
    switch (searchType) {
    case 1:
        return "--search-type 1 (amino acid) compares amino acid sequences and profiles";
    case 2:
        return "--search-type 2 (translated) translates the nucleotide sequences of the query or the target";
    case 3:
        return "--search-type 3 (nucleotide) compares nucleotide sequences with nucleotide sequences";
    default:
        return "--search-type 4 (translated nucleotide alignment) translates the nucleotide sequences of the query "
               "or the target";
    }
}

std::string holds(int dbtype) {
    switch (Dbtype::base(dbtype)) {
    case Dbtype::Aminoacid:
        return "amino acid sequences";
    case Dbtype::Nucleotide:
        return "nucleotide sequences";
    case Dbtype::Profile:
        return "profiles";
    default:
        return std::string("entries of type ") + Dbtype::name(dbtype);
    }
}

// Type 1 takes anything but nucleotides, so profiles pass, while type 3 takes nucleotides only.
// Types 2 and 4 pass because one side alone cannot settle them; refuseWrongSearchType looks at
// both sides together.
bool fits(int searchType, int dbtype) {
    const bool nucleotide = Dbtype::base(dbtype) == Dbtype::Nucleotide;
    return searchType == 1 ? !nucleotide : searchType == 3 ? nucleotide : true;
}
} // namespace

void refuseWrongSearchType(int searchType, const SearchInput &query, const SearchInput &target,
                           const SearchIndex &index) {
    if (searchType == 0) {
        return;
    }
    const bool translated = searchType == 2 || searchType == 4;
    // A negative type means unknown and is tested before the base type is compared. An unknown
    // side is never called wrong, and it also keeps a translated search from being refused, since
    // it may be the nucleotide side.
    const bool queryKnown = query.dbtype >= 0;
    const bool targetKnown = target.dbtype >= 0;
    const bool queryNucleotide = queryKnown && Dbtype::base(query.dbtype) == Dbtype::Nucleotide;
    const bool targetNucleotide = targetKnown && Dbtype::base(target.dbtype) == Dbtype::Nucleotide;
    // A translated search needs a side to translate: with none both are named.
    const bool noneTranslated = translated && queryKnown && targetKnown && !queryNucleotide && !targetNucleotide;
    // With type 3, a protein query and a nucleotide target, only the query is named; with type 2
    // and two protein inputs both are.
    const bool queryWrong = translated ? noneTranslated : queryKnown && !fits(searchType, query.dbtype);
    const bool targetWrong = translated ? noneTranslated : targetKnown && !fits(searchType, target.dbtype);
    if (queryWrong || targetWrong) {
        Debug(Debug::ERROR) << asked(searchType) << ", but "
                            << (queryWrong ? "the query " + query.path + " holds " + holds(query.dbtype) : "")
                            << (queryWrong && targetWrong ? " and " : "")
                            << (targetWrong ? "the target " + target.path + " holds " + holds(target.dbtype) : "")
                            << ". Without --search-type the types of the inputs choose the search\n";
        EXIT(EXIT_FAILURE);
    }
    // The k-mers of a nucleotide target's index are those of one of the two
    // searches; the search would follow the index, not --search-type.
    if (index.path.empty() || !targetNucleotide) {
        return;
    }
    // The target is nucleotide here, so an index of any other type holds its translated frames.
    // Type 1 was refused above for such a target, which leaves 2 and 4, needing frames, and 3,
    // needing nucleotides: equal flags mean that the index suits the search.
    const bool framesIndex = Dbtype::base(index.seqType) != Dbtype::Nucleotide;
    if (framesIndex == translated) {
        return;
    }
    // Equal paths mean that the user gave the index itself as the target, so it is named once.
    const std::string named = index.path == target.path ? "the target index " + index.path
                                                         : "the index " + index.path + " of the target " + target.path;
    Debug(Debug::ERROR) << asked(searchType) << ", but " << named << " holds "
                        << (framesIndex ? "translated reading frames (built with --search-type 2 or 4)"
                                        : "nucleotide k-mers (built with --search-type 3)")
                        << ": remove it (rmdb " << index.path << ") and run " << index.builder << " with --search-type "
                        << searchType
                        << (index.canBeIgnored ? ", or search without it (set QUELMO_IGNORE_INDEX=1)" : "") << "\n";
    EXIT(EXIT_FAILURE);
}

void refuseWrongEasySearchType(const Parameters &par, bool linsearch) {
    if (par.searchType == 0) {
        return;
    }
    // Needs at least three arguments: the query files, then the target, then two that are not read
    // here. Of five arguments the first two are queries and the third is the target.
    const std::vector<std::string> &args = par.positionalArgs;
    const std::vector<std::string> queries(args.begin(), args.end() - 3);
    const std::string &given = args[args.size() - 3];
    // createdb types both sides as --dbtype says, or by their records
    const int forced = par.dbtype == 1 ? Dbtype::Aminoacid : par.dbtype == 2 ? Dbtype::Nucleotide : -1;
    std::string queryNames;
    for (const std::string &query : queries) {
        queryNames += (queryNames.empty() ? "" : ", ") + query;
    }
    const SearchInput query = {queryNames, forced >= 0 ? forced : guessFastaFilesType(queries)};
    // Without a type file beside it the target is taken as a sequence file, which has no index:
    // the empty path makes the check return before the -1 is read.
    if (!FileUtil::fileExists((given + ".dbtype").c_str())) {
        const SearchInput target = {given, forced >= 0 ? forced : guessFastaFilesType({given})};
        refuseWrongSearchType(par.searchType, query, target, {std::string(), -1, "createindex", false});
        return;
    }
    if (!linsearch) {
        const SearchTarget searched = findSearchTargetOf(given, par.threads, true, false);
        refuseWrongSearchType(par.searchType, query, searchedTarget(given, searched), searchedIndex(given, searched));
        return;
    }
    // easy-linsearch builds a missing index as --search-type asks
    const std::string index = LinsearchIndexReader::searchForIndex(given);
    const int dbtype = FileUtil::parseDbType(given.c_str());
    if (index.empty()) {
        refuseWrongSearchType(par.searchType, query, {given, dbtype}, {std::string(), -1, "createlinindex", false});
        return;
    }
    // Frames are passed on as amino acids while the target keeps its own type. A nucleotide
    // database indexed as frames thus passes the input check with --search-type 3 and is then
    // refused for its index.
    const LinsearchTarget indexed = linsearchTargetOf(index, par.threads);
    refuseWrongSearchType(par.searchType, query, {given, indexed.dbtype},
                          {index, indexed.frames ? Dbtype::Aminoacid : indexed.dbtype, "createlinindex", false});
}
