// Hash clustering of identical or nearly identical sequences (`clusthash`):
// hash every sequence, sort the hashes, and compare only sequences that share
// a hash and a length, position by position. The result is an alignment
// database in which the first still unlinked member of each hash group links
// the later unlinked members of its length that are close enough; `clust`
// turns it into clusters.
#ifndef QUELMO_HASH_CLUSTERING_H
#define QUELMO_HASH_CLUSTERING_H

#include "DBReader.h"
#include "DBWriter.h"

class BaseMatrix;

// reducedMatrix: the letter mapping of amino-acid hashing, null for nucleotides.
void hashClustering(DBReader<unsigned int> &reader, DBWriter &writer, const BaseMatrix *reducedMatrix, size_t maxSeqLen,
                    float minSeqId, int threads);

#endif
