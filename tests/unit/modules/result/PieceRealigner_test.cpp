// Alignment of piece hits again on the whole sequences: the shortcut for a
// hit found whole on its piece, and the window grown until the alignment is
// that of the whole sequences.
#include "result/PieceRealigner.h"
#include "PieceJoinFixture.h"

#include "BandedNucleotideAligner.h"
#include "Orf.h"
#include "Sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace piecejointest;
using namespace piecejoin;

namespace {
// What the join makes of one hit of the contig against the fixture's target:
// the hit as it stands where the shortcut shows it to be the realignment
// (shortcut), else the alignment seeded on its diagonal.
bool realign(Fixture &f, const JoinSettings &settings, const std::string &contig, const Matcher::result_t &h,
             bool shortcut, Matcher::result_t &out) {
    PieceRealigner realigner(settings);
    const unsigned int L = static_cast<unsigned int>(contig.size());
    const QueryStrands strands(contig.data(), L, settings.matrix);
    const Placed span = place(h, 0, L);
    const char *target = f.targets->getData(0, 0);
    const int targetLength = static_cast<int>(f.targets->getSeqLen(0));
    return (shortcut && realigner.unchanged(strands, span, h, target, targetLength, out)) ||
           realigner.align(strands, span, Seed{span.diagonal(), false, nullptr}, h, target, targetLength, true, out);
}
} // namespace

// A hit the search aligned whole on a target piece, far enough from the
// piece's ends, comes out as the realignment of the whole sequences writes
// it, on either strand; so do a gapped one, one too near a piece end and a
// minus-strand one with an IUPAC letter. Each is realigned once as found on its
// piece and once with no piece known (which always aligns again); both records
// must agree in every field.
TEST(PieceRealigner, HitFoundWholeOnItsPieceIsItsRealignment) {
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
        {"plus_inside_its_piece", &read, false, 500, 2499},    {"minus_inside_its_piece", &minusRead, true, 500, 2499},
        {"plus_near_its_piece_end", &read, false, 500, 1230},  {"plus_gapped", &gapped, false, 500, 2499},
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
                searched[i] =
                    static_cast<char>(Orf::iupacReverseComplementTable[static_cast<unsigned char>(contig[L - 1 - i])]);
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
        Matcher::result_t found =
            hit(c.minus ? L - 1 - a.qStartPos : a.qStartPos, c.minus ? L - 1 - a.qEndPos : a.qEndPos,
                c.p0 + a.dbStartPos, c.p0 + a.dbEndPos, Matcher::compressAlignment(path),
                static_cast<int>(f.evaluer.computeBitScore(a.score) + 0.5));
        found.qLen = L;
        std::vector<Matcher::result_t> onPiece = {found};
        onPiece[0].queryOrfStartPos = c.minus ? L - 1 : 0;
        onPiece[0].queryOrfEndPos = c.minus ? 0 : L - 1;
        onPiece[0].dbOrfStartPos = c.p0;
        onPiece[0].dbOrfEndPos = c.p1;
        Matcher::result_t x, y;
        ASSERT_TRUE(realign(f, settings, contig, onPiece[0], true, x)) << c.name;
        ASSERT_TRUE(realign(f, settings, contig, found, false, y)) << c.name;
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

// A local alignment whose window edge column is a mismatch ends just inside
// the window: the window grows all the same, at either end, until the
// alignment is that of the whole sequences. Each query holds a substitution
// in the edge column of the windows the hit opens at one end (margins 256
// and 1024; the next holds the query), and ends inside the first window at
// the other.
TEST(PieceRealigner, WindowGrowsPastAMismatchAtItsEdge) {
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
        std::vector<Matcher::result_t> hits(1);
        Matcher::result_t seed = hit(c.qs, c.qe, c.qs + c.from, c.qe + c.from, std::to_string(c.qe - c.qs + 1) + "M");
        seed.qLen = c.length;
        ASSERT_TRUE(realign(f, settings, query, seed, false, hits[0])) << c.name;
        EXPECT_EQ(std::vector<int>({hits[0].qStartPos, hits[0].qEndPos, hits[0].dbStartPos, hits[0].dbEndPos}),
                  std::vector<int>({0, c.length - 1, c.from, c.from + c.length - 1}))
            << c.name;
    }
}

// The shortcut holds only while the window the realignment opens first
// reaches past where the extension could still run: with a z-drop of 300
// an exact read in the middle of the target lies within reach of that
// window's edges (256 letters beyond it), so it is aligned again; with 40
// it is taken as found.
TEST(PieceRealigner, ShortcutHeedsTheWindowEdge) {
    Fixture f;
    const std::string read = f.target.substr(1000, 200);
    Matcher::result_t found = hit(0, 199, 1000, 1199, "200M", static_cast<int>(f.evaluer.computeBitScore(400) + 0.5));
    found.qLen = 200;
    found.queryOrfStartPos = 0;
    found.queryOrfEndPos = 199;
    found.dbOrfStartPos = 0;
    found.dbOrfEndPos = 2999;
    const QueryStrands strands(read.data(), 200, &f.matrix);
    const Placed span = place(found, 0, 200);
    for (const int zdrop : {40, 300}) {
        JoinSettings settings = f.settings(true);
        settings.zdrop = zdrop;
        PieceRealigner realigner(settings);
        Matcher::result_t out;
        EXPECT_EQ(realigner.unchanged(strands, span, found, f.targets->getData(0, 0), 3000, out), zdrop == 40) << zdrop;
    }
}

// A pair the search aligned whole keeps its alignment as it stands (here a
// path with its deletion where a realignment may put it elsewhere), with
// the whole database's statistics; a hit on a piece of the target does not.
TEST(PieceRealigner, AWholePairIsKeptAsFound) {
    Fixture f;
    const JoinSettings settings = f.settings(true);
    PieceRealigner realigner(settings);
    const int raw = 597 * 2 - (5 + 3 * 2);
    const std::string path = std::string(290, 'M') + "DDD" + std::string(307, 'M');
    Matcher::result_t found = hit(0, 596, 1000, 1599, Matcher::compressAlignment(path),
                                  static_cast<int>(f.evaluer.computeBitScore(raw) + 0.5));
    // the read with the 3 letters at 1290..1292 left out
    const std::string read = f.target.substr(1000, 290) + f.target.substr(1293, 307);
    found.qLen = 597;
    found.queryOrfStartPos = 0;
    found.queryOrfEndPos = 596;
    found.dbOrfStartPos = 0;
    found.dbOrfEndPos = 2999;
    const QueryStrands strands(read.data(), 597, &f.matrix);
    const Placed span = place(found, 0, 597);
    Matcher::result_t out;
    ASSERT_TRUE(realigner.wholePair(strands, span, found, f.targets->getData(0, 0), 3000, out));
    EXPECT_EQ(Matcher::uncompressAlignment(out.backtrace), path);
    EXPECT_DOUBLE_EQ(out.eval, f.evaluer.computeEvalue(raw, 597));
    EXPECT_EQ(std::vector<int>({out.qStartPos, out.qEndPos, out.dbStartPos, out.dbEndPos}),
              std::vector<int>({0, 596, 1000, 1599}));
    Matcher::result_t onPiece = found;
    onPiece.dbOrfStartPos = 500;
    EXPECT_FALSE(realigner.wholePair(strands, span, onPiece, f.targets->getData(0, 0), 3000, out));
}

// The query's minus strand: the reverse complement the aligner reads (the
// matrix's complement codes, "X" for what it does not know), and whether the
// search's frames (IUPAC complements) read it alike there, so that a
// minus-strand hit may be taken as found. One row per kind of letter: upper
// and lower case, N, IUPAC codes whose complements the two score alike and
// apart, and bytes no table knows.
TEST(PieceRealigner, QueryStrandsReadTheMinusStrandAsTheSearch) {
    struct Case {
        std::string letters;
        std::string reverse;
        bool asSearched;
    };
    const std::vector<Case> cases = {
        {"AACGTN", "XACGTT", true},   {"acgtn", "XACGT", true},  {"ACUG", "CAGT", true},
        {"ACRYG", "CGCGT", true},     {"ACKG", "CCGT", true},    {"ACMG", "CGGT", true},
        {"AC*G", "CXGT", true},       {"AC\xc3G", "CXGT", true}, {"AC-G", "CXGT", true},
        {"ACSG", "CCGT", false},      {"ACWG", "CAGT", false},   {"ACbG", "CCGT", false},
        {"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTVA",
         "TCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
    };
    Fixture f;
    for (const Case &c : cases) {
        const QueryStrands q(c.letters.data(), static_cast<unsigned int>(c.letters.size()), &f.matrix);
        EXPECT_EQ(q.forward, c.letters) << c.letters;
        EXPECT_EQ(q.reverse, c.reverse) << c.letters;
        EXPECT_EQ(q.strand(true), c.reverse) << c.letters;
        EXPECT_EQ(q.reverseAsSearched, c.asSearched) << c.letters;
    }
}
