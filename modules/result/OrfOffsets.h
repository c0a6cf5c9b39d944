// Mapping of alignment results between pieces of sequences (ORFs, frames,
// fragments) and the sequences they were cut from (contigs), and the chaining
// of hits that continue each other on one diagonal. Used by offsetalignment.
#ifndef QUELMO_ORFOFFSETS_H
#define QUELMO_ORFOFFSETS_H

#include <vector>

#include "Matcher.h"
#include "Orf.h"

template <typename T> class DBReader;

// How the pieces were aligned.
struct PieceSearchKind {
    bool nucleotide = false;    // positions count nucleotides
    bool translated = false;    // positions count codons
    bool translatedAln = false; // backtrace runs count codons too
};

// One entry of piece alignments: its data, key and database (for the
// corrupt-result error), the lengths of the pieces its records name and of
// the contigs they map onto (ResultEntry::UnknownLength, or null, where not
// known).
struct PieceEntry {
    const char *data;
    unsigned int key;
    const char *dbName;
    size_t queryLength;
    DBReader<unsigned int> *targetPieces;
    size_t queryContigLength;
    DBReader<unsigned int> *targetContigs;
};

// Appends the records of one alignment entry (backtraces as written, every
// record checked) to results and maps the appended ones onto their contigs:
// the query when qloc is given, the target when qloc is null or mapTarget is
// set. Target pieces whose header is no ORF header keep key and positions.
// Translated positions: start s -> from + 3s, end e -> from + 3e + 2 (minus
// strand: from - 3s, from - 3e - 2); a start of -1 (not computed) stays -1,
// and the ORF columns then tell the strand. The four ORF columns receive the
// pieces' spans. A record without backtrace whose query length is not its
// piece's (the LCA search's second pass: the best hit's region in the query
// fields) keeps its query positions. A wrapped nucleotide record (one that runs into the second
// copy of its doubled query piece) stays on the doubled contig: a plus-strand
// piece keeps from + s, a minus-strand one whose positions fall below 0 is
// moved up by the contig length. A record that maps outside a contig of
// known length (its doubled length when wrapped) is the corrupt-result error.
void updateOffset(const PieceEntry &entry, std::vector<Matcher::result_t> &results, const Orf::SequenceLocation *qloc,
                  DBReader<unsigned int> &targetPieceHeaders, bool mapTarget, bool nucleotideSearch, int thread);

// qLen of every record (unless qLen is all ones) and, with a target length
// reader, dbLen from the target contig's length.
void updateLengths(std::vector<Matcher::result_t> &results, unsigned int qLen, DBReader<unsigned int> *targetLengths);

// Sorts the hits by target, strands and diagonal and joins each run of
// gapless hits that overlap and extend one another on the same diagonal into
// one region: the values of its best hit over the union of the spans, as
// many columns long as its spans (its path, if it has one, all aligned
// pairs). A hit found again within the open region's spans on its diagonal
// that scores no better adds nothing. Any other hit (another target, strand
// or diagonal, a gap between, or a path with gaps) closes the region and
// opens one of its own.
void chainAlignmentHits(std::vector<Matcher::result_t> &results, std::vector<Matcher::result_t> &chained);

#endif
