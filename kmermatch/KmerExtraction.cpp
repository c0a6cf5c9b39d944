// The extraction routine and its bottom-m selection. Per sequence it
// collects every window's candidate (hash bucket, code, position), finds the
// bucket threshold below which m candidates lie with a two-level histogram
// (128 coarse buckets of 512 values, then single values), and takes the
// candidates below that threshold in position order. Records go through a
// per-thread buffer of 2^20 records into the shared array, one atomic
// fetch-and-add per flushed block.
#include "KmerExtraction.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <omp.h>

#include "Debug.h"
#include "ExtendedSubstitutionMatrix.h"
#include "Indexer.h"
#include "KmerGenerator.h"
#include "LinearFilter.h"
#include "Masker.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "Sequence.h"
#include "Util.h"

namespace {

// A stand-in specificity table: 5-mers with more distinct bases and
// dinucleotides score higher (1.106 for a homopolymer up to 3.267), averaging
// about 2 per base; three anchor values are fixed.
struct Markov5Table {
    // Indexed by a 5-mer packed two bits per base with the first base highest, the layout
    // packNucleotides returns, so adjustedLength can look a window up directly.
    float scores[1024];
    Markov5Table() {
        for (int code = 0; code < 1024; code++) {
            int bases[5];
            for (int i = 0; i < 5; i++) {
                // The first base sits in bits 8 and 9, the last in bits 0 and 1: code 27 unpacks
                // to the bases 0, 0, 1, 2, 3.
                bases[i] = (code >> (2 * (4 - i))) & 3;
            }
            int distinctBases = 0;
            for (int b = 0; b < 4; b++) {
                distinctBases += std::count(bases, bases + 5, b) > 0 ? 1 : 0;
            }
            int distinctPairs = 0;
            for (int i = 0; i < 4; i++) {
                bool seen = false;
                for (int j = 0; j < i; j++) {
                    // A pair counts once however often it recurs: 0,1,0,1,0 holds the pairs 01,
                    // 10, 01, 10 and so has two distinct ones.
                    seen = seen || (bases[j] == bases[i] && bases[j + 1] == bases[i + 1]);
                }
                distinctPairs += seen ? 0 : 1;
            }
            // Both counts run from 1 to 4, so the sum after the two subtractions lies between 0
            // and 6 and the division maps it to 0..1. For 0,1,0,1,0 (code 68) two bases and two
            // pairs give 1.106 + 2.161 * 2 / 6, about 1.826.
            scores[code] = 1.106f + 2.161f * static_cast<float>(distinctBases - 1 + distinctPairs - 1) / 6.0f;
        }
        // These three must follow the loop, which would otherwise overwrite them; code 0 would
        // have received the homopolymer value 1.106.
        scores[0] = 1.484f;
        scores[1] = 2.464f;
        scores[3] = 1.910f;
    }
};
// Filled by its constructor during static initialisation and constant afterwards, so threads read
// it without locking. Static initialisers in other translation units must not rely on it, since
// their order relative to this one is not fixed.
const Markov5Table markovTable;

struct ThreadBuffer {
    std::vector<unsigned char> storage;
    size_t fill = 0;
};

constexpr size_t BUFFER_RECORDS = 1u << 20;

// Each thread owns one sink; what the sinks share is the offset, the distribution table and the
// target array, where every flush writes a slice of its own. There is no flush on destruction, so
// the owner has to call flush() after the last add() or the records still buffered are lost.
template <typename T> class RecordSink {
  public:
    // The buffer is created at its full size, not merely reserved, because add() writes by index.
    // Memory use therefore grows by 2^20 records for every thread.
    RecordSink(KmerPosition<T> *array, size_t capacity, std::atomic<size_t> &offset, size_t *distribution)
        : array(array), capacity(capacity), offset(offset), distribution(distribution), buffer(BUFFER_RECORDS) {}

    // Buffer slots are reused after a flush, so each field of the record has to be assigned here.
    // The distribution, if given, needs 65536 entries, one for each value of hash16.
    void add(uint64_t kmer, unsigned int id, T seqLen, T pos, unsigned short hash16) {
        KmerPosition<T> &r = buffer[fill++];
        r.kmer = kmer;
        r.id = id;
        r.seqLen = seqLen;
        r.pos = pos;
        if (distribution != nullptr) {
            // Threads increment the same table, hence the atomic. Relaxed order is enough because
            // only the totals matter, and they are complete once the parallel region has ended.
            __atomic_fetch_add(&distribution[hash16], 1, __ATOMIC_RELAXED);
        }
        // Flushing as soon as the buffer is full keeps buffer[fill] a valid slot at the start of
        // the next add().
        if (fill >= BUFFER_RECORDS) {
            flush();
        }
    }

    void flush() {
        if (fill == 0) {
            return;
        }
        // Reserves the slice [start, start + fill) for this thread alone. Slices land in the order
        // in which threads flush, so the array is not ordered by sequence or by k-mer.
        const size_t start = offset.fetch_add(fill);
        // The end of a slice must stay strictly below the capacity, so the array needs room for at
        // least one record more than will be written: 1000 records require a capacity of 1001.
        if (start + fill >= capacity) {
            Debug(Debug::ERROR) << "Kmer array overflow. currKmerArrayOffset=" << start << ", kmerBufferPos=" << fill
                                << ", kmerArraySize=" << capacity << ".\n";
            EXIT(EXIT_FAILURE);
        }
        // Without an array the offset still advances, which turns the run into a pure count of
        // records. The capacity check above applies in that case too.
        if (array != nullptr) {
            std::memcpy(static_cast<void *>(array + start), buffer.data(), fill * sizeof(KmerPosition<T>));
        }
        fill = 0;
    }

  private:
    KmerPosition<T> *array;
    size_t capacity;
    std::atomic<size_t> &offset;
    size_t *distribution;
    std::vector<KmerPosition<T>> buffer;
    size_t fill = 0;
};

// The first base ends up in the highest bits: codes 1, 2, 3 give 27. At most 32 bases fit. The
// mask would turn a wildcard code into an ordinary base, so windows containing one have to be
// rejected before the call.
uint64_t packNucleotides(const unsigned char *codes, int length) {
    uint64_t code = 0;
    for (int i = 0; i < length; i++) {
        code = (code << 2) | (codes[i] & 3u);
    }
    return code;
}

// Length S of an adjusted nucleotide k-mer: 5-mers are added from the start
// of the window until their specificity reaches (k - 4) * 2.025.
int adjustedLength(const unsigned char *window, int windowLength, int k) {
    // A k-mer contains k - 4 overlapping 5-mers, so a window averaging 2.025 per 5-mer ends up at
    // length k. More specific windows stop earlier and less specific ones grow longer. For k = 21
    // the target is 17 * 2.025 = 34.425.
    const float target = static_cast<float>(k - 4) * 2.025f;
    if (!(target > 0.0f) || windowLength - 4 <= 0) {
        return 4;
    }
    float sum = 0.0f;
    int start = 0;
    for (; start <= windowLength - 5; start++) {
        sum += markovTable.scores[packNucleotides(window + start, 5)];
        if (sum >= target) {
            break;
        }
    }
    // If the target is never reached, the loop leaves start one past the last 5-mer, and the
    // minimum brings it back so that the whole window is used. With a window of 23 the loop ends
    // at 19, the minimum gives 18 and the result is 23.
    return std::min(start, windowLength - 5) + 5;
}

} // namespace

const float *const markov5Scores = markovTable.scores;

// The walk goes from the last window to
// the first so that the index (first residue least significant) rolls with a
// multiplication: index(s) = code[s] + B * (index(s + 1) - code[s + k] * B^(k-1)).
void contiguousCandidates(const Sequence &seq, int k, uint64_t base, uint64_t seed,
                          std::vector<SequencePosition> &candidates) {
    const int length = seq.length;
    if (k <= 0 || length < k) {
        return;
    }
    const unsigned char *codes = seq.codes;
    const unsigned char x = seq.getXCode();
    uint64_t top = 1; // B^(k-1), wrapping like the indexer's powers
    for (int j = 1; j < k; j++) {
        top *= base;
    }
    // The value length stands for no wildcard found so far.
    int nextX = length; // first X at or after the window start
    // Covers the last k - 1 positions, which the main loop never visits as window starts. Walking
    // downwards leaves the smallest wildcard position in nextX.
    for (int i = length - 1; i > length - k; i--) {
        if (codes[i] == x) {
            nextX = i;
        }
    }
    bool rolling = false;
    uint64_t code = 0;
    for (int start = length - k; start >= 0; start--) {
        if (codes[start] == x) {
            nextX = start;
        }
        // The window covers start to start + k - 1. With k = 3 and a wildcard at 7, the starts 7,
        // 6 and 5 are skipped and 4 is the next usable one. The old index no longer belongs to the
        // neighbouring window then, so the roll has to be restarted.
        if (nextX < start + k) {
            rolling = false;
            continue;
        }
        if (rolling) {
            // With base 10, k = 3 and codes 1, 2, 3, 4, the window at 1 has index 432; removing 4
            // * 100 leaves 32, and 1 + 10 * 32 gives 321 for the window at 0. Overflow is
            // harmless, as unsigned arithmetic wraps the same way here and in the full computation
            // below.
            code = codes[start] + base * (code - codes[start + k] * top);
        } else {
            // Computes the index from scratch for the first window and after each wildcard,
            // starting at the last residue because it carries the highest power.
            code = 0;
            for (int j = k - 1; j >= 0; j--) {
                code = code * base + codes[start + j];
            }
            rolling = true;
        }
        candidates.push_back(
            {static_cast<unsigned short>(hashUInt64(code, seed) & 0xFFFF), code, static_cast<unsigned int>(start)});
    }
    // Restores ascending positions, the order the selection loop expects. The whole vector is
    // reversed, so it must be empty on entry; the caller clears it for each sequence.
    std::reverse(candidates.begin(), candidates.end());
}

// The forward k-mer rolls in at the low end; its reverse complement (a
// code's complement flips its high bit, as Util::revComplement does) at the
// high end. The roll starts afresh at firstStart, so a range's candidates do
// not depend on the codes before it.
void nucleotideCandidatesOfRange(const Sequence &seq, int k, unsigned int length, uint64_t seed, int firstStart,
                                 int endStart, std::vector<SequencePosition> &candidates) {
    const int n = seq.length;
    if (k <= 0 || k > 32 || n < k) {
        return;
    }
    // Callers may pass a range wider than the sequence; it is cut to the starts that leave room
    // for a full window.
    firstStart = std::max(firstStart, 0);
    endStart = std::min(endStart, n - k + 1);
    if (firstStart >= endStart) {
        return;
    }
    // Keeps the low 2k bits, for example 63 for k = 3. Shifting a 64-bit value by 64 is undefined,
    // so k = 32 needs its own case.
    const uint64_t mask = k == 32 ? ~static_cast<uint64_t>(0) : (static_cast<uint64_t>(1) << (2 * k)) - 1;
    const int high = 2 * (k - 1);
    const unsigned char x = seq.getXCode();
    const unsigned char *codes = seq.codes;
    uint64_t f = 0;
    uint64_t r = 0;
    int valid = 0; // codes since the last X or the range start
    // The last window starts at endStart - 1 and reads k - 1 codes beyond it. Neighbouring ranges
    // therefore read overlapping codes but never emit the same window twice.
    const int end = endStart + k - 1;
    for (int i = firstStart; i < end; i++) {
        const unsigned char c = codes[i];
        // A wildcard still enters f and r as some base, but by the time valid is back at k that
        // base has been shifted out of both.
        valid = c == x ? 0 : valid + 1;
        f = ((f << 2) | (c & 3u)) & mask;
        // For codes 1, 2, 3 and k = 3, r becomes 48, then 12, then 19, which is the packed reverse
        // complement 1, 0, 3; f is 27 at that point. No mask is needed, since r only shifts
        // downwards.
        r = (r >> 2) | (static_cast<uint64_t>((c & 3u) ^ 2u) << high);
        // A k-mer equal to its own reverse complement offers no way to choose a strand and is left
        // out.
        if (valid < k || f == r) {
            continue;
        }
        const unsigned int start = static_cast<unsigned int>(i + 1 - k);
        const uint64_t code = std::min(f, r);
        // The hash is taken from the smaller code before the strand bit is added, so a k-mer gets
        // the same bucket whichever strand it is found on.
        const unsigned short score = static_cast<unsigned short>(hashUInt64(code, seed));
        if (r < f) {
            // Positions on the reverse strand count from the other end of the sequence: length
            // 100, k = 21 and start 10 give 69. The absent strand bit marks this case.
            candidates.push_back({score, code, length - start - static_cast<unsigned int>(k)});
        } else {
            candidates.push_back({score, code | KMER_STRAND_BIT, start});
        }
    }
}

void contiguousNucleotideCandidates(const Sequence &seq, int k, unsigned int length, uint64_t seed,
                                    std::vector<SequencePosition> &candidates) {
    // seq.length exceeds the last possible start, and the range function cuts it back to that.
    nucleotideCandidatesOfRange(seq, k, length, seed, 0, seq.length, candidates);
}

// A set of a few long genomes would leave all but one thread idle, so each
// sequence's windows are split among the threads and the pieces joined in
// position order: the same candidates in the same order as one roll.
void parallelNucleotideCandidates(const Sequence &seq, int k, unsigned int length, uint64_t seed, int threads,
                                  std::vector<SequencePosition> &candidates) {
    const int starts = seq.length - k + 1;
    // Sequences shorter than k give a start count of zero or less and take this branch too, where
    // the range function returns without candidates.
    if (threads <= 1 || k <= 0 || starts < threads * MIN_PIECE_WINDOWS) {
        contiguousNucleotideCandidates(seq, k, length, seed, candidates);
        return;
    }
    std::vector<std::vector<SequencePosition>> pieces(static_cast<size_t>(threads));
    // Begins at the present size, so the pieces are appended to candidates that are already there.
    std::vector<size_t> offsets(pieces.size() + 1, candidates.size());
#pragma omp parallel num_threads(threads)
    {
        const size_t piece = static_cast<size_t>(omp_get_thread_num());
        // The runtime may grant fewer threads than requested. Bounds based on the real team size
        // still cover every window.
        const size_t team = static_cast<size_t>(omp_get_num_threads());
        // Each piece ends where the next begins: 10 starts over 3 threads give 0 to 3, 3 to 6 and
        // 6 to 10. The product is formed in size_t because it could overflow an int.
        const int first = static_cast<int>(static_cast<size_t>(starts) * piece / team);
        const int last = static_cast<int>(static_cast<size_t>(starts) * (piece + 1) / team);
        std::vector<SequencePosition> &out = pieces[piece];
        // A window yields at most one candidate, so this reservation is never outgrown.
        out.reserve(static_cast<size_t>(last - first));
        nucleotideCandidatesOfRange(seq, k, length, seed, first, last, out);
#pragma omp barrier
#pragma omp single
        {
            // Needs the barrier above, as every piece must have its final size before the sizes
            // are summed.
            for (size_t i = 0; i < team; i++) {
                offsets[i + 1] = offsets[i] + pieces[i].size();
            }
            // The resize may move the storage, so no thread may copy before it is done; the
            // implicit barrier at the end of the single block ensures this.
            candidates.resize(offsets[team]);
        }
        if (!out.empty()) {
            std::memcpy(static_cast<void *>(candidates.data() + offsets[piece]), out.data(),
                        out.size() * sizeof(SequencePosition));
        }
    }
}

// TYPE 0 codes plain residue windows, 1 codes nucleotides on both strands and 2 takes similar
// k-mers from a generator. T stores lengths and positions and must hold the longest sequence, so
// short suffices up to 32767. The result is the number of records, counted even without an array,
// and the largest k-mer length used.
template <int TYPE, typename T>
std::pair<size_t, size_t> fillKmerPositionArray(KmerPosition<T> *kmerArray, size_t kmerArraySize,
                                                DBReader<unsigned int> &reader, Parameters &par, BaseMatrix *matrix,
                                                bool hashWholeSequence, size_t hashStartRange, size_t hashEndRange,
                                                size_t *hashDistribution) {
    std::atomic<size_t> offset(0);
    std::atomic<size_t> sharedKmerSize(static_cast<size_t>(par.kmerSize));
    const size_t entries = reader.getSize();
    Debug::Progress progress(entries);
    const int k = par.kmerSize;
    const int windowLength = par.adjustKmerLen ? std::min(k + 5, 23) : k;
    const uint64_t seed = static_cast<uint64_t>(static_cast<int64_t>(par.hashShift));
    const float scale = TYPE == 1 ? par.kmerPerSeqScale.values.nucleotides() : par.kmerPerSeqScale.values.aminoacids();
    const bool profile = Dbtype::base(reader.getDbtype()) == Dbtype::Profile;
    const size_t pickN = TYPE == 2 ? static_cast<size_t>(std::max(1, par.pickNSimKmer)) : 1;
    ScoreMatrix two, three;
    if (TYPE == 2) {
        // similar k-mers are coded over the letters without the wildcard, like
        // the exact k-mers of the index they are looked up in
        const int fullAlphabet = matrix->alphabetSize;
        // The matrix is shared, so its size is changed and restored before any thread starts; the
        // objects built in the parallel region read the full size again.
        matrix->alphabetSize = fullAlphabet - 1;
        two = ExtendedSubstitutionMatrix::calcScoreMatrix(*matrix, 2);
        three = ExtendedSubstitutionMatrix::calcScoreMatrix(*matrix, 3);
        matrix->alphabetSize = fullAlphabet;
    }
    const size_t passSize = 100000000;
    // Rounds up: 250 million entries make three passes, and an empty database makes none.
    const size_t passes = (entries + passSize - 1) / passSize;
    // fewer sequences than threads (one genome): one outer thread walks the
    // sequences and all threads share each one's window roll instead
    const bool fewSequences = TYPE == 1 && par.spacedKmerMode == 0 && !par.adjustKmerLen && par.threads > 1 &&
                              entries < static_cast<size_t>(par.threads);
    // An outer team of one thread does not count as an active parallel level, so the inner region
    // in parallelNucleotideCandidates can still get its threads without nested parallelism being
    // enabled.
    const int outerThreads = fewSequences ? 1 : par.threads;
    const int innerThreads = fewSequences ? par.threads : 1;

#pragma omp parallel num_threads(outerThreads)
    {
        const int thread = omp_get_thread_num();
        // fine counts are 32-bit (a repeat-rich sequence can put more than
        // 65535 windows into one bucket) and cleared bucket by bucket after
        // each sequence, which keeps the per-sequence cost linear in its length
        std::vector<unsigned int> fine(65536, 0);
        unsigned int coarse[128];
        std::vector<SequencePosition> candidates;
        candidates.reserve(pickN * (par.maxSeqLen + 1) + 1);
        RecordSink<T> sink(kmerArray, kmerArraySize, offset, hashDistribution);
        Masker *masker = par.mask == 1 ? new Masker(*matrix) : nullptr;
        Sequence seq(par.maxSeqLen, reader.getDbtype(), matrix, static_cast<unsigned int>(windowLength),
                     par.spacedKmerMode != 0, false, true, par.spacedKmerPattern);
        Indexer indexer(static_cast<size_t>(matrix->alphabetSize - 1), k);
        KmerGenerator *generator = nullptr;
        if (TYPE == 2) {
            generator = new KmerGenerator(static_cast<size_t>(k), static_cast<size_t>(matrix->alphabetSize - 1), 150);
            // All generators use the same two score tables, which therefore have to outlive the
            // parallel region.
            generator->setDivideStrategy(&three, &two);
        }
        // plain amino-acid windows are read straight from the codes
        const bool contiguousCodes = TYPE == 0 && !profile && par.spacedKmerMode == 0 && !par.adjustKmerLen;
        const bool contiguousNucleotides = TYPE == 1 && par.spacedKmerMode == 0 && !par.adjustKmerLen;
        const NucleotideMatrix *nucleotideMatrix = TYPE == 1 ? static_cast<const NucleotideMatrix *>(matrix) : nullptr;
        std::vector<unsigned char> reversed(static_cast<size_t>(windowLength) + 1);

        for (size_t pass = 0; pass < passes; pass++) {
            const size_t passStart = pass * passSize;
            const size_t passEnd = std::min(entries, passStart + passSize);
#pragma omp for schedule(dynamic, 100)
            for (size_t id = passStart; id < passEnd; id++) {
                progress.updateProgress();
                std::memset(coarse, 0, sizeof(coarse));
                const unsigned int key = reader.getDbKey(id);
                const size_t length = residueCount(reader.getEntryLen(id), profile);
                seq.mapSequence(id, key, reader.getData(id, thread), static_cast<unsigned int>(length));

                uint64_t seqHash = KMER_EMPTY;
                // Has to run before the masking step, so that the hash describes the sequence as
                // it was mapped.
                if (hashWholeSequence) {
                    uint64_t h = 0;
                    for (int i = 0; i < seq.length; i++) {
                        // Depends on the order of residues: codes 1, 2 give 33 while 2, 1 give 63.
                        // Overflow simply wraps.
                        h = h * 31 + seq.codes[i];
                    }
                    seqHash = hashUInt64(h, seed);
                }
                const unsigned short seqHash16 = static_cast<unsigned short>(seqHash & 0xFFFF);
                if (masker != nullptr) {
                    masker->maskSequence(seq, par.mask != 0, par.maskProb, par.maskLowerCase != 0, par.maskNRepeat);
                }

                candidates.clear();
                if (contiguousCodes) {
                    contiguousCandidates(seq, k, static_cast<uint64_t>(matrix->alphabetSize - 1), seed, candidates);
                } else if (contiguousNucleotides) {
                    parallelNucleotideCandidates(seq, k, static_cast<unsigned int>(length), seed, innerThreads,
                                                 candidates);
                }
                // The general path, for spaced patterns, adjusted lengths, profiles and similar
                // k-mers. The two fast paths have already filled the candidates, so it is skipped
                // after them.
                while (!contiguousCodes && !contiguousNucleotides && seq.hasNextKmer()) {
                    const unsigned char *window = seq.nextKmer();
                    if (seq.kmerXMask != 0) {
                        continue;
                    }
                    const unsigned int start = static_cast<unsigned int>(seq.getCurrentPosition());
                    if (TYPE == 0) {
                        const uint64_t code = indexer.int2index(window, 0, k);
                        candidates.push_back(
                            {static_cast<unsigned short>(hashUInt64(code, seed) & 0xFFFF), code, start});
                    } else if (TYPE == 1) {
                        const uint64_t f = packNucleotides(window, k);
                        const uint64_t r = Util::revComplement(f, k);
                        if (f == r) {
                            continue;
                        }
                        // The bucket comes from the k-base code even when the length is adjusted
                        // afterwards, so it does not depend on the adjusted length.
                        const unsigned short score = static_cast<unsigned short>(hashUInt64(std::min(f, r), seed));
                        uint64_t code = std::min(f, r);
                        int s = k;
                        if (par.adjustKmerLen) {
                            const unsigned char *w = window;
                            if (r < f) {
                                for (int i = 0; i < windowLength; i++) {
                                    reversed[i] = static_cast<unsigned char>(
                                        nucleotideMatrix->reverseResidue(window[windowLength - 1 - i]));
                                }
                                w = reversed.data();
                            }
                            s = adjustedLength(w, windowLength, k);
                            size_t known = sharedKmerSize.load();
                            // Raises the shared maximum without a lock. A failed exchange reloads
                            // known, and the loop ends once this value is stored or another thread
                            // has stored one at least as large.
                            while (static_cast<size_t>(s) > known && !sharedKmerSize.compare_exchange_weak(known, s)) {
                            }
                            code = packNucleotides(w, s);
                        }
                        if (r < f) {
                            candidates.push_back(
                                {score, code, static_cast<unsigned int>(static_cast<int>(length) - start - s)});
                        } else {
                            candidates.push_back({score, code | KMER_STRAND_BIT, start});
                        }
                    } else {
                        std::pair<size_t *, size_t> list = generator->generateKmerList(window, true);
                        // The similar k-mers of a window all carry its start position, and each
                        // counts as a candidate of its own in the selection below.
                        const size_t take = std::min(list.second, pickN);
                        for (size_t i = 0; i < take; i++) {
                            const uint64_t code = list.first[i];
                            candidates.push_back(
                                {static_cast<unsigned short>(hashUInt64(code, seed) & 0xFFFF), code, start});
                        }
                    }
                }
                const size_t c = candidates.size();
                for (const SequencePosition &p : candidates) {
                    fine[p.score]++;
                    // Dividing by 512 maps the 65536 scores to 128 coarse buckets: score 1300
                    // falls into bucket 2, which covers 1024 to 1535.
                    coarse[p.score >> 9]++;
                }
                // With kmerPerSeq 21, length 300 and scale 0.1 this is 20 + 30 = 50. A negative
                // result is replaced by zero, since converting it to an unsigned type would be
                // undefined.
                const float nFloat = static_cast<float>(par.kmerPerSeq - 1) + static_cast<float>(length) * scale;
                const size_t n = nFloat > 0.0f ? static_cast<size_t>(nFloat) : 0;
                const size_t m = std::min(c, n);

                // threshold t: V candidates score below t, e of them more than m
                int t = 0;
                int excess = 0;
                if (c > 0) {
                    size_t below = 0;
                    size_t bucket = 0;
                    // Take m = 5 and scores 10, 10, 600, 700, 700, 700, 900. Bucket 0 holds 2, too
                    // few, and bucket 1 reaches 7, so the scan stops there with below = 2 and t =
                    // 512. The fine scan then passes 600 and 700 and ends with below = 6, t = 701
                    // and excess = 1.
                    for (; bucket < 127; bucket++) {
                        if (below + coarse[bucket] >= m) {
                            break;
                        }
                        below += coarse[bucket];
                    }
                    t = static_cast<int>(bucket * 512);
                    while (t <= 65535 && below < m) {
                        below += fine[t];
                        t++;
                    }
                    excess = static_cast<int>(below - m);
                }

                // without the whole-sequence hash the record would only be an
                // all-ones k-mer that every user drops, and it would crowd the
                // range of bucket 65535 with one record per sequence
                if (hashWholeSequence && hashStartRange <= seqHash16 && seqHash16 <= hashEndRange) {
                    // This record is added on top of the selection and does not count towards m.
                    sink.add(seqHash, key, static_cast<T>(length), 0, seqHash16);
                }
                if (par.ignoreMultiKmer) {
                    // The repeat check below compares neighbours only, so it relies on this sort
                    // placing equal k-mers side by side.
                    std::sort(candidates.begin(), candidates.end(),
                              TYPE == 1 ? SequencePosition::compareByScoreReverse : SequencePosition::compareByScore);
                }
                size_t taken = 0;
                for (size_t j = 0; taken < m && j < c;) {
                    const SequencePosition &p = candidates[j];
                    if (par.ignoreMultiKmer && j + 1 < c) {
                        const uint64_t here = TYPE == 1 ? withStrandBit(p.kmer) : p.kmer;
                        const uint64_t next =
                            TYPE == 1 ? withStrandBit(candidates[j + 1].kmer) : candidates[j + 1].kmer;
                        if (here == next) {
                            // Every copy of a repeated k-mer is dropped, not all but one: of the
                            // k-mers 5, 5, 5, 9 only 9 goes on.
                            while (j < c &&
                                   (TYPE == 1 ? withStrandBit(candidates[j].kmer) : candidates[j].kmer) == here) {
                                j++;
                            }
                            continue;
                        }
                    }
                    j++;
                    if (static_cast<int>(p.score) >= t) {
                        continue;
                    }
                    if (static_cast<int>(p.score) == t - 1 && excess > 0) {
                        excess--;
                        if (excess == 0) {
                            t--;
                        }
                    }
                    taken++;
                    // Both ends of the range are inclusive. The test comes after the candidate has
                    // been counted as taken, so the choice does not depend on the range: runs over
                    // 0 to 32767 and 32768 to 65535 together yield the records of a single full
                    // run.
                    if (hashStartRange <= p.score && p.score <= hashEndRange) {
                        sink.add(p.kmer, key, static_cast<T>(length), static_cast<T>(p.pos), p.score);
                    }
                }
                for (const SequencePosition &p : candidates) {
                    fine[p.score] = 0;
                }
            }
#pragma omp barrier
            // One thread remaps while the others wait between the two barriers, so none is reading
            // sequence data while the mapping changes.
            if (thread == 0) {
                reader.remapData();
            }
#pragma omp barrier
        }
        // Writes out the last, partly filled buffer. It has to happen inside the parallel region,
        // where each thread still has its own sink.
        sink.flush();
        delete masker;
        delete generator;
    }
    // Freed only after the region has ended, when the generators that refer to the tables are
    // gone.
    if (TYPE == 2) {
        ExtendedSubstitutionMatrix::freeScoreMatrix(two);
        ExtendedSubstitutionMatrix::freeScoreMatrix(three);
    }
    return std::make_pair(offset.load(), sharedKmerSize.load());
}

// The template body is in this source file, so other files can link only the combinations
// instantiated here. A further TYPE or T needs its own line.
template std::pair<size_t, size_t> fillKmerPositionArray<0, short>(KmerPosition<short> *, size_t,
                                                                   DBReader<unsigned int> &, Parameters &, BaseMatrix *,
                                                                   bool, size_t, size_t, size_t *);
template std::pair<size_t, size_t> fillKmerPositionArray<0, int>(KmerPosition<int> *, size_t, DBReader<unsigned int> &,
                                                                 Parameters &, BaseMatrix *, bool, size_t, size_t,
                                                                 size_t *);
template std::pair<size_t, size_t> fillKmerPositionArray<1, short>(KmerPosition<short> *, size_t,
                                                                   DBReader<unsigned int> &, Parameters &, BaseMatrix *,
                                                                   bool, size_t, size_t, size_t *);
template std::pair<size_t, size_t> fillKmerPositionArray<1, int>(KmerPosition<int> *, size_t, DBReader<unsigned int> &,
                                                                 Parameters &, BaseMatrix *, bool, size_t, size_t,
                                                                 size_t *);
template std::pair<size_t, size_t> fillKmerPositionArray<2, short>(KmerPosition<short> *, size_t,
                                                                   DBReader<unsigned int> &, Parameters &, BaseMatrix *,
                                                                   bool, size_t, size_t, size_t *);
template std::pair<size_t, size_t> fillKmerPositionArray<2, int>(KmerPosition<int> *, size_t, DBReader<unsigned int> &,
                                                                 Parameters &, BaseMatrix *, bool, size_t, size_t,
                                                                 size_t *);
