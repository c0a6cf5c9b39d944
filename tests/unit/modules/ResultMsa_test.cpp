// Placement of alignment records on the query for the center-star MSA: every
// record quelmo writes (forward, reverse strand on either side or both,
// wrapped into the doubled query) becomes a forward walk that stays inside
// the query's first copy and the member, each query position facing the
// residue it pairs with.
#include "ResultMsa.h"

#include "../model/MatrixTestUtil.h"
#include "SubstitutionMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct PlacementCase {
    const char *name;
    int qStart, qEnd, dbStart, dbEnd;
    const char *backtrace;
    const char *member;
    // After placement.
    int wantQStart, wantDbStart;
    const char *wantBacktrace;
    const char *wantMember;
};

TEST(ResultMsa, placeOnQuery_makes_every_record_a_forward_walk_in_the_first_copy) {
    SubstitutionMatrix matrix(testutil::blosum62().c_str(), 2.0f, 0.0f);
    const size_t queryLength = 8;
    const PlacementCase cases[] = {
        {"forward_unchanged", 1, 4, 0, 3, "MMMM", "ACGT", 1, 0, "MMMM", "ACGT"},
        {"score_only_unchanged", -1, 4, -1, 3, "", "ACGT", -1, -1, "", "ACGT"},
        // Query 6 down to 3 faces member 0 to 2: query 3 pairs with the
        // complement of member residue 2.
        {"reverse_query", 6, 3, 0, 2, "MMIM", "ACGG", 3, 1, "MIMM", "CCGT"},
        {"reverse_target", 2, 4, 4, 1, "MMDM", "AACGTA", 2, 1, "MMDM", "TACGTT"},
        {"reverse_both", 6, 3, 4, 0, "MDMMM", "TTGCAA", 3, 0, "MMMDM", "TTGCAA"},
        // Doubled query: positions 5 to 10 are 5, 6, 7 and 0, 1, 2.
        {"wrapped_larger_part_in_first_copy", 4, 9, 0, 5, "MMMMMM", "ACGTAC", 4, 0, "MMMM", "ACGTAC"},
        {"wrapped_larger_part_in_second_copy", 6, 11, 0, 5, "MMMMMM", "ACGTAC", 0, 2, "MMMM", "ACGTAC"},
        {"wrapped_wholly_in_second_copy", 9, 12, 0, 3, "MMMM", "ACGT", 1, 0, "MMMM", "ACGT"},
        {"wrapped_reverse_query", 11, 6, 0, 5, "MMMMMM", "ACGTAC", 0, 2, "MMMM", "GTACGT"},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        Matcher::result_t r(1, 10, 1.0f, 1.0f, 1.0f, 1e-5, 0, c.qStart, c.qEnd, static_cast<int>(queryLength),
                            c.dbStart, c.dbEnd, static_cast<int>(strlen(c.member)), c.backtrace);
        std::vector<unsigned char> member;
        for (const char *p = c.member; *p != '\0'; ++p) {
            member.push_back(matrix.letterToCode[static_cast<unsigned char>(*p)]);
        }
        ResultMsa::placeOnQuery(r, member, queryLength, true, matrix);
        EXPECT_EQ(r.qStartPos, c.wantQStart);
        EXPECT_EQ(r.dbStartPos, c.wantDbStart);
        EXPECT_EQ(r.backtrace, c.wantBacktrace);
        std::string letters;
        for (unsigned char code : member) {
            letters.push_back(matrix.codeToLetter[code]);
        }
        EXPECT_EQ(letters, c.wantMember);
        if (r.qStartPos >= 0) {
            // The walk stays inside the first copy and the member.
            long q = r.qStartPos, t = r.dbStartPos;
            for (char op : r.backtrace) {
                q += op != 'D';
                t += op != 'I';
            }
            EXPECT_LE(q, static_cast<long>(queryLength));
            EXPECT_LE(t, static_cast<long>(member.size()));
            EXPECT_EQ(q - 1, r.qEndPos);
        }
    }
}
} // namespace
