#ifndef QUELMO_ORF_H
#define QUELMO_ORF_H
// Open reading frames of a nucleotide sequence on both strands and in the three frames
// of each, between the start and stop codons of a genetic code, with limits on length
// and on unknown bases; and the ORF header line ("key<TAB>from+len[<TAB>flag]\n") that
// every extracted ORF, frame or piece carries so that later steps can place it back on
// its contig.
#include "DBReader.h"
#include "AlignmentResult.h"

#include <cstddef>
#include <utility>
#include <vector>

class Orf {
  public:
    enum Strand { STRAND_PLUS = 1, STRAND_MINUS = -1 };
    enum Frame { FRAME_1 = 1, FRAME_2 = 2, FRAME_3 = 4 };
    // Start modes: from a start codon; from any codon after a stop; from the last
    // start codon before a stop.
    enum StartMode { START_TO_STOP = 0, ANY_TO_STOP = 1, LAST_START_TO_STOP = 2 };

    struct SequenceLocation {
        unsigned int id;
        size_t from;
        size_t to;
        bool hasIncompleteStart;
        bool hasIncompleteEnd;
        Strand strand;

        SequenceLocation()
            : id(0), from(0), to(0), hasIncompleteStart(false), hasIncompleteEnd(false), strand(STRAND_PLUS) {}
        SequenceLocation(unsigned int id, size_t from, size_t to, bool incompleteStart, bool incompleteEnd,
                         Strand strand)
            : id(id), from(from), to(to), hasIncompleteStart(incompleteStart), hasIncompleteEnd(incompleteEnd),
              strand(strand) {}
    };

    Orf(unsigned int translationTable, bool useAllTableStarts);
    ~Orf();

    bool setSequence(const char *sequence, size_t length);
    void findAll(std::vector<SequenceLocation> &result, size_t minLength, size_t maxLength, size_t maxGaps,
                 unsigned int forwardFrames, unsigned int reverseFrames, unsigned int startMode);
    void findForward(const char *bases, size_t length, std::vector<SequenceLocation> &result, size_t minLength,
                     size_t maxLength, size_t maxGaps, unsigned int frames, unsigned int startMode, Strand strand);
    std::pair<const char *, size_t> getSequence(const SequenceLocation &location) const;

    // Writes one header line and a NUL into buffer (at least 36 bytes); returns the
    // characters before the NUL, line feed included.
    static size_t writeOrfHeader(char *buffer, unsigned int key, size_t fromPos, size_t toPos, bool hasIncompleteStart,
                                 bool hasIncompleteEnd);
    static SequenceLocation parseOrfHeader(const char *data);
    static AlignmentResult getFromDatabase(size_t id, DBReader<unsigned int> &contigs,
                                           DBReader<unsigned int> &orfHeaders, int thread);

    static const unsigned char *iupacReverseComplementTable;

    size_t sequenceLength;
    char *sequence;
    char *reverseComplement;
    size_t bufferSize;
    char *stopCodons;
    char *codon;
    size_t stopCodonCount;
    char *startCodons;
    size_t startCodonCount;

  private:
    Orf(const Orf &) = delete;
    Orf &operator=(const Orf &) = delete;
};

#endif
