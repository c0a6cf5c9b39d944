// Layout of a clustered sequence database for cluster-aware searches: from a
// sequence database I, a clustering of it and an output name O it writes O
// (the representatives), O_seq (every clustered sequence: the members in a
// data file ".1", the representatives through a ".0" link to O's data, one
// joint index) and O_clu (the clustering), for I and for each further suffix
// (by default the header database "_h").
#ifndef QUELMO_CLUSTER_SEARCH_DB_H
#define QUELMO_CLUSTER_SEARCH_DB_H

#include <string>
#include <vector>

#include "DBReader.h"

// One suffix: split I + suffix into O + suffix and O_seq + suffix.
void splitByClusters(DBReader<unsigned int> &clusters, const std::string &input, const std::string &output,
                     const std::string &suffix, int threads, int compressed);
// Notes every file of O and O_seq (for each suffix, and the companions) that
// does not exist yet as unfinished: a run that fails half way (a suffix
// database missing, a link refused) leaves none of what it wrote. Files that
// were there before are not noted.
void noteOutputs(const std::string &output, const std::vector<std::string> &suffixes);
// The companion files (lookup, source, taxonomy) copied to O and linked under O_seq.
void carryCompanions(const std::string &input, const std::string &output);

#endif
