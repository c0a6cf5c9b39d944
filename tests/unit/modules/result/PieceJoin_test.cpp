// Joining of nucleotide hits on pieces: the parts of one alignment cut at a
// piece end become the one alignment (on either strand, gapped or ungapped),
// an alignment found twice is kept once, and records that are no alignment
// of the sequences they name are kept as they were found.
#include "result/PieceJoin.h"
#include "ScratchDir.h"

#include "DBReader.h"
#include "Dbtype.h"
#include "BandedNucleotideAligner.h"
#include "EvalueComputation.h"
#include "Orf.h"
#include "Sequence.h"
#include "NucleotideMatrix.h"
#include "embedded_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
std::string reverseComplement(const std::string &s) {
    std::string r(s.rbegin(), s.rend());
    for (char &c : r) {
        c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
    }
    return r;
}

// The target: 3,000 random bases; the read: target 1000..1599 without the
// 3 bases at 1300..1302 (597 bases), its one alignment 1000..1599 with a
// 3-base gap. The parts are the alignment cut where a piece ends (1300).
struct Fixture {
    testscratch::ScratchDir dir;
    std::string target;
    std::string read;
    NucleotideMatrix matrix{
        ("nucleotide.out:" + std::string(reinterpret_cast<const char *>(nucleotide_out), nucleotide_out_len)).c_str(),
        1.0f, 0.0f};
    EvalueComputation evaluer{3000, &matrix, 5, 2};
    EvalueComputation ungappedEvaluer{3000, &matrix};
    DBReader<unsigned int> *targets = nullptr;

    Fixture() {
        std::mt19937 rng(51);
        for (int i = 0; i < 3000; ++i) {
            target += "ACGT"[rng() % 4];
        }
        read = target.substr(1000, 300) + target.substr(1303, 297);
        const std::string db = dir.file("t");
        std::ofstream(db.c_str(), std::ios::binary) << target << '\n' << '\0';
        std::ofstream((db + ".index").c_str()) << "7\t0\t" << target.size() + 2 << "\n";
        const int32_t type = Dbtype::Nucleotide;
        std::ofstream((db + ".dbtype").c_str(), std::ios::binary).write(reinterpret_cast<const char *>(&type), 4);
        targets = new DBReader<unsigned int>(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        targets->open(DBReader<unsigned int>::OrderNatural);
    }
    ~Fixture() {
        targets->close();
        delete targets;
    }

    JoinSettings settings(bool gapped) {
        return JoinSettings{gapped, &matrix, &evaluer, &matrix, &ungappedEvaluer, 5, 2, 40, 0, 1e-3, 0.0, 0, 0, 0.0f};
    }
};

Matcher::result_t hit(int qs, int qe, int ts, int te, const std::string &backtrace = "", int score = 10) {
    return Matcher::result_t(7, score, 1.0f, 1.0f, 1.0f, 1e-5, std::abs(qe - qs) + 1, qs, qe, 597, ts, te, 3000,
                             backtrace);
}

struct Place {
    int qs, qe, ts, te;
};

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

// A hit the search aligned whole on a target piece, far enough from the
// piece's ends, comes out as the realignment of the whole sequences writes
// it, on either strand; so do a gapped one, one too near a piece end and a
// minus-strand one with an IUPAC letter. Each is joined once as found on its
// piece and once with no piece known (which always realigns); both records
// must agree in every field.
TEST(PieceJoin, HitFoundWholeOnItsPieceIsItsRealignment) {
    Fixture f;
    // 200 bases of the target at 1000 with two substitutions; the gapped
    // read lacks 2 of them at 1100..1101 (its seed segment ends at the gap)
    std::string read = f.target.substr(1000, 200);
    read[40] = read[40] == 'A' ? 'C' : 'A';
    read[150] = read[150] == 'G' ? 'T' : 'G';
    const std::string gapped = read.substr(0, 100) + f.target.substr(1102, 100);
    // the read as a minus-strand contig, one base an IUPAC code
    std::string iupac = reverseComplement(read);
    iupac[60] = 'Y';
    struct PieceCase {
        const char *name;
        const std::string *contig; // a minus-strand contig holds the read's reverse complement
        bool minus;
        int p0, p1; // the target piece
    };
    const std::string minusRead = reverseComplement(read);
    const PieceCase cases[] = {
        {"plus_inside_its_piece", &read, false, 500, 2499},
        {"minus_inside_its_piece", &minusRead, true, 500, 2499},
        {"plus_near_its_piece_end", &read, false, 500, 1230},
        {"plus_gapped", &gapped, false, 500, 2499},
        {"minus_with_an_iupac_letter", &iupac, true, 0, 2999},
    };
    const JoinSettings settings = f.settings(true);
    for (const PieceCase &c : cases) {
        // the search aligns the frame the query was cut into: a minus strand
        // complemented by the IUPAC table
        const std::string &contig = *c.contig;
        const int L = static_cast<int>(contig.size());
        std::string searched = contig;
        if (c.minus) {
            for (int i = 0; i < L; ++i) {
                searched[i] = static_cast<char>(
                    Orf::iupacReverseComplementTable[static_cast<unsigned char>(contig[L - 1 - i])]);
            }
        }
        // the hit as the search finds it on the piece, seeded on its diagonal
        const std::string piece = f.target.substr(c.p0, c.p1 - c.p0 + 1);
        Sequence qSeq(1, Dbtype::Nucleotide, &f.matrix, 0, false, false);
        Sequence tSeq(1, Dbtype::Nucleotide, &f.matrix, 0, false, false);
        qSeq.mapSequence(0, 0, searched.data(), L);
        tSeq.mapSequence(0, 7, piece.data(), static_cast<unsigned int>(piece.size()));
        BandedNucleotideAligner aligner(&f.matrix, 0, 5, 2, 40);
        aligner.initQuery(&qSeq);
        std::string path;
        s_align a = aligner.align(&tSeq, -(1000 - c.p0), false, path, &f.evaluer);
        delete[] a.cigar;
        ASSERT_GT(a.score, 100u) << c.name;
        Matcher::result_t found = hit(c.minus ? L - 1 - a.qStartPos : a.qStartPos,
                                      c.minus ? L - 1 - a.qEndPos : a.qEndPos, c.p0 + a.dbStartPos,
                                      c.p0 + a.dbEndPos, Matcher::compressAlignment(path),
                                      static_cast<int>(f.evaluer.computeBitScore(a.score) + 0.5));
        found.qLen = L;
        std::vector<Matcher::result_t> onPiece = {found};
        onPiece[0].queryOrfStartPos = c.minus ? L - 1 : 0;
        onPiece[0].queryOrfEndPos = c.minus ? 0 : L - 1;
        onPiece[0].dbOrfStartPos = c.p0;
        onPiece[0].dbOrfEndPos = c.p1;
        std::vector<Matcher::result_t> realigned = {found};
        PieceJoiner joiner(settings);
        joiner.join(onPiece, {1}, contig.data(), static_cast<unsigned int>(L), *f.targets, 0);
        joiner.join(realigned, {1}, contig.data(), static_cast<unsigned int>(L), *f.targets, 0);
        ASSERT_EQ(onPiece.size(), 1u) << c.name;
        ASSERT_EQ(realigned.size(), 1u) << c.name;
        const Matcher::result_t &x = onPiece[0];
        const Matcher::result_t &y = realigned[0];
        EXPECT_EQ(x.backtrace, y.backtrace) << c.name;
        EXPECT_EQ(x.score, y.score) << c.name;
        EXPECT_EQ(x.eval, y.eval) << c.name;
        EXPECT_EQ(x.seqId, y.seqId) << c.name;
        EXPECT_EQ(x.alnLength, y.alnLength) << c.name;
        EXPECT_EQ(x.qcov, y.qcov) << c.name;
        EXPECT_EQ(x.dbcov, y.dbcov) << c.name;
        EXPECT_EQ(x.qLen, y.qLen) << c.name;
        EXPECT_EQ(x.dbLen, y.dbLen) << c.name;
        EXPECT_EQ(std::vector<int>({x.qStartPos, x.qEndPos, x.dbStartPos, x.dbEndPos}),
                  std::vector<int>({y.qStartPos, y.qEndPos, y.dbStartPos, y.dbEndPos}))
            << c.name;
        // against the whole target database, not the piece's
        EXPECT_NE(x.eval, found.eval) << c.name;
    }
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

// The statistics fitted on first use are those fitted at once, and copies
// share one fit.
TEST(PieceJoin, LazyStatisticsAreTheEagerOnes) {
    Fixture f;
    const JoinEvaluer lazy(3000, &f.matrix, 5, 2);
    const JoinEvaluer copy = lazy;
    EXPECT_EQ(copy.get(), lazy.get());
    EXPECT_DOUBLE_EQ(lazy->getLambda(), f.evaluer.getLambda());
    EXPECT_DOUBLE_EQ(lazy->computeEvalue(300, 597), f.evaluer.computeEvalue(300, 597));
    const JoinEvaluer ready(&f.evaluer);
    EXPECT_EQ(ready.get(), &f.evaluer);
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

// A local alignment whose window edge column is a mismatch ends just inside
// the window: the window grows all the same, at either end, until the
// alignment is that of the whole sequences. Each query holds a substitution
// in the edge column of the windows the hit opens at one end (margins 256
// and 1024; the next holds the query), and ends inside the first window at
// the other.
TEST(PieceJoin, WindowGrowsPastAMismatchAtItsEdge) {
    Fixture f;
    const JoinSettings settings = f.settings(true);
    struct EdgeCase {
        const char *name;
        int from, length; // the query: target from..from + length - 1
        int qs, qe;       // the hit on the query (target qs + from ..)
        std::vector<int> substituted;
    };
    const EdgeCase cases[] = {
        {"start", 200, 1600, 1200, 1399, {1200 - 256, 1200 - 1024}},
        {"end", 1000, 2000, 200, 399, {399 + 256, 399 + 1024}},
    };
    for (const EdgeCase &c : cases) {
        std::string query = f.target.substr(c.from, c.length);
        for (const int edge : c.substituted) {
            query[edge] = query[edge] == 'A' ? 'C' : 'A';
        }
        PieceJoiner joiner(settings);
        std::vector<Matcher::result_t> hits = {
            hit(c.qs, c.qe, c.qs + c.from, c.qe + c.from, std::to_string(c.qe - c.qs + 1) + "M")};
        hits[0].qLen = c.length;
        joiner.join(hits, {1}, query.data(), static_cast<unsigned int>(query.size()), *f.targets, 0);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(std::vector<int>({hits[0].qStartPos, hits[0].qEndPos, hits[0].dbStartPos, hits[0].dbEndPos}),
                  std::vector<int>({0, c.length - 1, c.from, c.from + c.length - 1}))
            << c.name;
    }
}
