// Single-pass writer of the k-mer matcher result and its completion pass.
#include "KmerMatcherResult.h"

#include "QueryMatcher.h"

// The longest line, a 10-digit key, an 11-character score and a 6-character diagonal with two tabs
// and a newline, takes 30 bytes of the 64.
void appendHitLine(std::string &buffer, unsigned int key, int score, short diagonal) {
    char line[64];
    hit_t hit;
    hit.targetId = key;
    hit.score = score;
    hit.diagonal = diagonal;
    const size_t length = QueryMatcher::prefilterHitToBuffer(line, hit);
    buffer.append(line, length);
}

template <int TYPE, typename T>
void writeKmerMatcherResult(DBWriter &writer, const KmerPosition<T> *kmerArray, size_t kmerArraySize,
                            std::vector<char> &repSequence) {
    std::string buffer;
    buffer.reserve(100000000);
    bool open = false;
    bool hasMembers = false;
    unsigned int centre = 0;
    auto finish = [&]() {
        if (!open) {
            return;
        }
        // repSequence is indexed by key and must reach the highest centre key. A centre without
        // members is marked 0 and its buffered line is not written, which leaves its entry to
        // writeSelfEntries.
        repSequence[centre] = hasMembers ? 1 : 0;
        if (hasMembers) {
            writer.writeData(buffer.data(), buffer.size(), centre, 0);
        }
    };
    size_t i = 0;
    while (i < kmerArraySize && kmerArray[i].kmer != KMER_EMPTY) {
        const unsigned int recordCentre =
            static_cast<unsigned int>(TYPE == 1 ? (kmerArray[i].kmer & ~KMER_STRAND_BIT) : kmerArray[i].kmer);
        // The open flag is needed because centre starts at 0, which may be a real key.
        if (!open || recordCentre != centre) {
            finish();
            buffer.clear();
            centre = recordCentre;
            open = true;
            hasMembers = false;
            appendHitLine(buffer, centre, 0, 0);
        }
        // one run of member M under this centre: count, and the longest streak of
        // equal diagonals (the later one on ties)
        const unsigned int member = kmerArray[i].id;
        size_t count = 0;
        size_t streak = 0;
        size_t bestStreak = 0;
        int bestDiagonal = 0;
        bool bestForward = true;
        int previousDiagonal = 0;
        // The centre is compared as well as the member, since the last member of one centre can
        // also be the first member of the next.
        while (i < kmerArraySize && kmerArray[i].kmer != KMER_EMPTY && kmerArray[i].id == member &&
               static_cast<unsigned int>(TYPE == 1 ? (kmerArray[i].kmer & ~KMER_STRAND_BIT) : kmerArray[i].kmer) ==
                   centre) {
            const int diagonal = kmerArray[i].pos;
            // Diagonals 3, 3, 5, 5 give streaks 1, 2, 1, 2, so 5 wins by the tie rule while the
            // score counts all 4 records. The count test keeps the initial previousDiagonal from
            // being taken for a record.
            streak = (count > 0 && diagonal == previousDiagonal) ? streak + 1 : 1;
            if (streak >= bestStreak) {
                bestStreak = streak;
                bestDiagonal = diagonal;
                // The strand comes from the latest record of the winning streak and decides the
                // sign of the whole score.
                bestForward = (kmerArray[i].kmer & KMER_STRAND_BIT) != 0;
            }
            previousDiagonal = diagonal;
            count++;
            i++;
        }
        // The centre's own records add no line, as its line was put first when the entry was
        // opened.
        if (member != centre) {
            int score = static_cast<int>(count);
            if (TYPE == 1 && !bestForward) {
                score = -score;
            }
            appendHitLine(buffer, member, score, static_cast<short>(bestDiagonal));
            hasMembers = true;
        }
    }
    // The last centre has no successor to trigger its writing.
    finish();
}

// Runs after writeKmerMatcherResult has filled repSequence. Centres without members and keys that
// were never a centre both still hold 0 here, provided the vector started out zeroed, so each key
// ends up with one entry.
void writeSelfEntries(DBWriter &writer, DBReader<unsigned int> &reader, const std::vector<char> &repSequence) {
    std::string buffer;
    for (size_t id = 0; id < reader.getSize(); id++) {
        const unsigned int key = reader.getDbKey(id);
        if (repSequence[key] == 0) {
            buffer.clear();
            appendHitLine(buffer, key, 0, 0);
            writer.writeData(buffer.data(), buffer.size(), key, 0);
        }
    }
}

// Other combinations of TYPE and position type need a line here, as the template body is not in
// the header.
template void writeKmerMatcherResult<0, short>(DBWriter &, const KmerPosition<short> *, size_t, std::vector<char> &);
template void writeKmerMatcherResult<0, int>(DBWriter &, const KmerPosition<int> *, size_t, std::vector<char> &);
template void writeKmerMatcherResult<1, short>(DBWriter &, const KmerPosition<short> *, size_t, std::vector<char> &);
template void writeKmerMatcherResult<1, int>(DBWriter &, const KmerPosition<int> *, size_t, std::vector<char> &);
