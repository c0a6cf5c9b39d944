// Joining of nucleotide hits on pieces: the parts of one alignment cut at a
// piece end become the one alignment (on either strand, gapped or ungapped),
// an alignment found twice is kept once, and records that are no alignment
// of the sequences they name are kept as they were found.
#include "result/PieceJoin.h"
#include "PieceJoinFixture.h"

#include "BandedNucleotideAligner.h"
#include "Orf.h"
#include "Sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace piecejointest;

namespace {
struct JoinCase {
    const char *name;
    bool minus;  // the query is the read's reverse complement
    bool gapped; // else the read is gapless
    std::vector<Matcher::result_t> hits;
    std::vector<char> joinable;
    std::vector<Place> want;
};
} // namespace

TEST(PieceJoin, JoinsEachCase) {
    Fixture f;
    // Plus strand: q counts on the read; minus: on its reverse complement,
    // written from the high end down (596 - q).
    const JoinCase cases[] = {
        {"parts_across_a_piece_end_become_one",
         false,
         true,
         {hit(0, 299, 1000, 1299, "300M"), hit(300, 596, 1303, 1599, "297M")},
         {1, 1},
         {{0, 596, 1000, 1599}}},
        {"minus_strand_parts_become_one",
         true,
         true,
         {hit(596, 297, 1000, 1299), hit(296, 0, 1303, 1599)},
         {1, 1},
         {{596, 0, 1000, 1599}}},
        {"found_in_two_overlapping_pieces_kept_once",
         false,
         true,
         {hit(0, 596, 1000, 1599), hit(0, 596, 1000, 1599), hit(0, 250, 1000, 1250)},
         {1, 1, 1},
         {{0, 596, 1000, 1599}}},
        {"a_record_of_no_alignment_stays_as_found",
         false,
         true,
         {hit(0, 99, 2500, 2599, "", 150)},
         {1},
         {{0, 99, 2500, 2599}}},
        {"not_joinable_stays_as_found",
         false,
         true,
         {hit(10, 20, 1010, 1020), hit(300, 596, 1303, 1599)},
         {0, 1},
         {{10, 20, 1010, 1020}, {0, 596, 1000, 1599}}},
        {"ungapped_parts_become_the_diagonal_stretch",
         false,
         false,
         {hit(0, 299, 1000, 1299), hit(300, 599, 1300, 1599)},
         {1, 1},
         {{0, 599, 1000, 1599}}},
    };
    for (const JoinCase &c : cases) {
        const std::string plain = c.gapped ? f.read : f.target.substr(1000, 600);
        const std::string query = c.minus ? reverseComplement(plain) : plain;
        const JoinSettings settings = f.settings(c.gapped);
        PieceJoiner joiner(settings);
        std::vector<Matcher::result_t> hits = c.hits;
        for (Matcher::result_t &h : hits) {
            h.qLen = static_cast<int>(query.size());
        }
        joiner.join(hits, c.joinable, query.data(), static_cast<unsigned int>(query.size()), *f.targets, 0);
        ASSERT_EQ(hits.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < hits.size(); ++i) {
            const Matcher::result_t &h = hits[i];
            EXPECT_EQ(h.dbKey, 7u) << c.name;
            EXPECT_EQ(h.qStartPos, c.want[i].qs) << c.name << " hit " << i;
            EXPECT_EQ(h.qEndPos, c.want[i].qe) << c.name << " hit " << i;
            EXPECT_EQ(h.dbStartPos, c.want[i].ts) << c.name << " hit " << i;
            EXPECT_EQ(h.dbEndPos, c.want[i].te) << c.name << " hit " << i;
        }
    }
}

// The joined alignment is recomputed: its length, identity, score, e-value
// and backtrace are those of the one alignment of the whole read.
TEST(PieceJoin, JoinedAlignmentIsRecomputed) {
    Fixture f;
    const JoinSettings settings = f.settings(true);
    PieceJoiner joiner(settings);
    std::vector<Matcher::result_t> hits = {hit(0, 299, 1000, 1299, "300M"), hit(300, 596, 1303, 1599, "297M")};
    joiner.join(hits, {1, 1}, f.read.data(), static_cast<unsigned int>(f.read.size()), *f.targets, 0);
    ASSERT_EQ(hits.size(), 1u);
    const Matcher::result_t &h = hits[0];
    EXPECT_EQ(h.alnLength, 600);
    EXPECT_EQ(Matcher::uncompressAlignment(h.backtrace).size(), 600u);
    EXPECT_EQ(std::count(h.backtrace.begin(), h.backtrace.end(), 'D'), 1) << h.backtrace;
    EXPECT_NE(h.backtrace.find("3D"), std::string::npos) << h.backtrace;
    EXPECT_FLOAT_EQ(h.seqId, 597.0f / 600.0f);
    // 597 matches of 2 less one gap of 3 (open 5, extend 2 per base)
    const int raw = 597 * 2 - (5 + 3 * 2);
    EXPECT_EQ(h.score, static_cast<int>(f.evaluer.computeBitScore(raw) + 0.5));
    EXPECT_DOUBLE_EQ(h.eval, f.evaluer.computeEvalue(raw, 597));
    EXPECT_EQ(h.qLen, 597);
    EXPECT_EQ(h.dbLen, 3000);
}

// Every record the join writes is held to the search's thresholds on the
// whole sequences, the records it cannot align again too; those keep their
// place but get the whole sequences' coverage and the e-value of the whole
// target database.
TEST(PieceJoin, EveryRecordPassesTheThresholds) {
    Fixture f;
    const auto joinWith = [&](float covThr, int covMode, int alnLenThr) {
        JoinSettings settings = f.settings(true);
        settings.covThr = covThr;
        settings.covMode = covMode;
        settings.alnLenThr = alnLenThr;
        PieceJoiner joiner(settings);
        std::vector<Matcher::result_t> hits = {hit(0, 299, 1000, 1299, "300M"), hit(300, 596, 1303, 1599, "297M"),
                                               hit(0, 99, 2500, 2599, "", 150)};
        for (Matcher::result_t &h : hits) {
            h.qLen = 597;
            h.qcov = 1.0f;
        }
        joiner.join(hits, {1, 1, 1}, f.read.data(), static_cast<unsigned int>(f.read.size()), *f.targets, 0);
        return hits;
    };
    const std::vector<Matcher::result_t> all = joinWith(0.0f, 0, 0);
    ASSERT_EQ(all.size(), 2u);
    const Matcher::result_t &asFound = all[1].qStartPos == 0 && all[1].qEndPos == 99 ? all[1] : all[0];
    EXPECT_EQ(asFound.dbStartPos, 2500);
    EXPECT_FLOAT_EQ(asFound.qcov, 100.0f / 597.0f);
    EXPECT_FLOAT_EQ(asFound.dbcov, 100.0f / 3000.0f);
    EXPECT_DOUBLE_EQ(asFound.eval, f.evaluer.computeEvalue(f.evaluer.computeRawScoreFromBitScore(150), 597));
    // query coverage 0.5: the record of 100 of 597 letters goes
    const std::vector<Matcher::result_t> covered = joinWith(0.5f, 2, 0);
    ASSERT_EQ(covered.size(), 1u);
    EXPECT_EQ(covered[0].qEndPos, 596);
    // the joined alignment is 600 columns long
    EXPECT_TRUE(joinWith(0.0f, 0, 601).empty());
}

// The ungapped join (--alignment-mode 4) holds its lines to -e on the whole
// sequences as the gapped one does: the stretch of 40 bases that two parts
// join into is written up to its own e-value and dropped below it.
TEST(PieceJoin, UngappedLinesAboveTheEvalueAreDropped) {
    Fixture f;
    const std::string query = f.target.substr(1000, 40);
    const auto joinWith = [&](double evalThr) {
        JoinSettings settings = f.settings(false);
        settings.evalThr = evalThr;
        PieceJoiner joiner(settings);
        std::vector<Matcher::result_t> hits = {hit(0, 19, 1000, 1019), hit(20, 39, 1020, 1039)};
        for (Matcher::result_t &h : hits) {
            h.qLen = 40;
        }
        joiner.join(hits, {1, 1}, query.data(), 40, *f.targets, 0);
        return hits;
    };
    const std::vector<Matcher::result_t> all = joinWith(1.0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].qStartPos, 0);
    EXPECT_EQ(all[0].qEndPos, 39);
    const double e = all[0].eval;
    ASSERT_GT(e, 0.0);
    EXPECT_DOUBLE_EQ(e, f.ungappedEvaluer.computeEvalue(80, 40));
    EXPECT_EQ(joinWith(e).size(), 1u);
    EXPECT_TRUE(joinWith(e / 2).empty());
}

// Parts whose diagonals drift by more than the band over the chain (five
// stretches of 300 bases with 60 target bases left out between them): what
// the chain aligned as one does not hold is aligned from the parts' own
// paths, so the whole read is covered and no alignment ends where a part
// ended, in a gap between two stretches.
TEST(PieceJoin, PartsTheChainDoesNotHoldAreAlignedOnTheirOwn) {
    Fixture f;
    std::string read;
    std::vector<Matcher::result_t> hits;
    for (int k = 0; k < 5; ++k) {
        const int t = 200 + 360 * k;
        read += f.target.substr(t, 300);
        hits.push_back(hit(300 * k, 300 * k + 299, t, t + 299, "300M", k == 2 ? 500 : 400));
    }
    for (Matcher::result_t &h : hits) {
        h.qLen = static_cast<int>(read.size());
    }
    const JoinSettings settings = f.settings(true);
    PieceJoiner joiner(settings);
    joiner.join(hits, std::vector<char>(5, 1), read.data(), static_cast<unsigned int>(read.size()), *f.targets, 0);
    ASSERT_GE(hits.size(), 2u);
    std::vector<char> covered(read.size(), 0);
    for (const Matcher::result_t &h : hits) {
        const std::string path = Matcher::uncompressAlignment(h.backtrace);
        EXPECT_EQ(static_cast<int>(std::count(path.begin(), path.end(), 'M')) +
                      static_cast<int>(std::count(path.begin(), path.end(), 'I')),
                  h.qEndPos - h.qStartPos + 1);
        EXPECT_EQ(static_cast<int>(path.size()) - static_cast<int>(std::count(path.begin(), path.end(), 'I')),
                  h.dbEndPos - h.dbStartPos + 1);
        // no alignment starts or ends inside a left-out stretch (chance
        // matches may carry it a few bases into one)
        for (const int end : {h.dbStartPos, h.dbEndPos}) {
            const int offset = (end - 200 + 5) % 360;
            EXPECT_TRUE(offset < 310) << end;
        }
        std::fill(covered.begin() + h.qStartPos, covered.begin() + h.qEndPos + 1, 1);
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(read.size()));
}

// linsearch's hits are seeds: an ungapped segment of the gapped read, scored
// higher than any gapped alignment (as the ungapped step scores it), becomes
// the one gapped alignment of the whole read, with its own score.
TEST(PieceJoin, SeedsAreAlignedAgainWhateverTheyScored) {
    Fixture f;
    JoinSettings settings = f.settings(true);
    settings.realignAll = true;
    PieceJoiner joiner(settings);
    std::vector<Matcher::result_t> hits = {hit(300, 596, 1303, 1599, "297M", 5000)};
    hits[0].qLen = static_cast<int>(f.read.size());
    joiner.join(hits, {1}, f.read.data(), static_cast<unsigned int>(f.read.size()), *f.targets, 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].qStartPos, 0);
    EXPECT_EQ(hits[0].dbStartPos, 1000);
    EXPECT_EQ(hits[0].qEndPos, 596);
    EXPECT_EQ(hits[0].dbEndPos, 1599);
    EXPECT_EQ(hits[0].alnLength, 600);
    EXPECT_EQ(hits[0].score, static_cast<int>(f.evaluer.computeBitScore(597 * 2 - (5 + 3 * 2)) + 0.5));
}

// The one query of a module with one work item (linsearch's genome): its
// chains are aligned by a team of every aligner's thread, and the records are
// those one thread writes, in its order. Eight stretches of the target, each
// with its own substitutions and a deletion, on eight diagonals: chains long
// enough together to be shared out.
TEST(PieceJoin, ChainsOfALoneQueryAreTheSameFromEveryThread) {
    Fixture f;
    std::string read;
    std::vector<Matcher::result_t> hits;
    for (int k = 0; k < 8; ++k) {
        std::string copy = f.target.substr(0, 3000);
        for (int i = 137 * (k + 1); i < 3000; i += 211) {
            copy[i] = copy[i] == 'A' ? 'C' : 'A';
        }
        copy.erase(1000 + 200 * k, 1 + k % 3);
        const int q = static_cast<int>(read.size());
        read += copy;
        // the search's parts: cut where the pieces end
        hits.push_back(hit(q, q + 1499, 0, 1499, "", 600));
        hits.push_back(hit(q + 1400, q + static_cast<int>(copy.size()) - 1, 1400, 2999, "", 500));
    }
    for (Matcher::result_t &h : hits) {
        h.qLen = static_cast<int>(read.size());
    }
    const JoinSettings settings = f.settings(true);
    std::vector<std::string> written[2];
    for (int threads : {1, 4}) {
        PieceJoiner joiner(settings, threads);
        std::vector<Matcher::result_t> joined = hits;
        joiner.join(joined, std::vector<char>(joined.size(), 1), read.data(), static_cast<unsigned int>(read.size()),
                    *f.targets, 0);
        for (const Matcher::result_t &r : joined) {
            char line[1024];
            const size_t n = Matcher::resultToBuffer(line, r, true, false, true);
            written[threads == 4].emplace_back(line, n);
        }
    }
    ASSERT_EQ(written[0].size(), 8u);
    EXPECT_EQ(written[0], written[1]);
}
