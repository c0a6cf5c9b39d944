// The strict record readers: every line a writer can produce is taken with
// the values it holds (reverse strands, score-only starts, ORF columns,
// translated and chained spans, both backtrace forms), and every impossible
// one ends the process with the corrupt-result error naming its cause.
#include "ResultEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Runs the alignment and prefilter line parsers over tables of accepted and refused lines.
// Accepted alignment lines are parsed with the compressed flag off and on and compared field by
// field, with expandRuns giving the expected backtrace independently. Refused lines end the
// process, so each of them is parsed in a child process and its error text is matched. The entry
// number 3 and the database name passed to the parsers turn up again in those messages.
struct Taken {
    const char *name;
    const char *line;
    // The length of the real sequence as the caller knows it, apart from the length written in the
    // line. UnknownLength stands where there is none to compare with.
    size_t queryLength;
    size_t targetLength;
    unsigned int forms; // ResultEntry::RecordForms; false and true: plain and wrapped
    // Positions are zero-based and the end is inclusive. A start of -1 marks a score-only record,
    // and a start above the end marks a reverse strand.
    int qStart, qEnd, qLen, tStart, tEnd, tLen;
    const char *columns; // the expanded backtrace, as runs ("3M" for MMM)
};

// Independent of the reader: count-letter runs to one letter per column.
std::string expandRuns(const char *runs) {
    std::string out;
    size_t count = 0;
    for (const char *p = runs; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Builds the number digit by digit: for "12D" the count goes 1, then 1 * 10 + 2 = 12.
            count = count * 10 + static_cast<size_t>(*p - '0');
        } else {
            // A letter without digits stands for a single column, so a plain backtrace such as
            // MMIDM passes through unchanged.
            out.append(count == 0 ? 1 : count, *p);
            // Without this reset the next letter would inherit the digits of the last run.
            count = 0;
        }
    }
    return out;
}

const Taken taken[] = {
    {"forward_run_length", "7\t80\t0.500\t1.000E-10\t0\t9\t20\t2\t11\t30\t5M1I3M1D1M\n", 20, 30, false, 0, 9, 20, 2, 11,
     30, "MMMMMIMMMDM"},
    {"plain_backtrace", "7\t80\t0.500\t1.000E-10\t3\t6\t20\t3\t7\t30\tMMIDM", 20, 30, false, 3, 6, 20, 3, 7, 30,
     "MMIDM"},
    {"reverse_target", "7\t50\t0.800\t1.000E-05\t0\t9\t20\t99\t90\t300\t10M\n", 20, 300, false, 0, 9, 20, 99, 90, 300,
     "MMMMMMMMMM"},
    {"reverse_query", "7\t50\t0.800\t1.000E-05\t9\t0\t10\t0\t9\t10\t10M\n", 10, 10, false, 9, 0, 10, 0, 9, 10,
     "MMMMMMMMMM"},
    {"score_only", "7\t50\t0.800\t0.000E+00\t-1\t9\t10\t-1\t9\t10\n", 10, 10, false, -1, 9, 10, -1, 9, 10, ""},
    {"score_only_backtrace", "7\t50\t0.800\t0.000E+00\t-1\t9\t10\t-1\t9\t10\t10M\n", 10, 10, false, -1, 9, 10, -1, 9,
     10, "MMMMMMMMMM"},
    {"whole_sequences_identity_1", "7\t99\t1.000\t0.000E+00\t0\t9\t10\t0\t9\t10\t10M\n", 10, 10, false, 0, 9, 10, 0, 9,
     10, "MMMMMMMMMM"},
    {"empty_backtrace_column", "7\t99\t1.000\t0.000E+00\t0\t9\t10\t0\t9\t10\t\n", 10, 10, false, 0, 9, 10, 0, 9, 10,
     ""},
    {"orf_columns", "7\t40\t0.900\t1.000E-10\t100\t129\t600\t0\t9\t12\t100\t129\t-1\t-1\n", 600, 12, false, 100, 129,
     600, 0, 9, 12, ""},
    {"orf_columns_backtrace", "7\t40\t0.900\t1.000E-10\t500\t471\t600\t1\t10\t12\t500\t471\t-1\t-1\t10M\n", 600, 12,
     false, 500, 471, 600, 1, 10, 12, "MMMMMMMMMM"},
    // nucleotide positions, a backtrace of codons
    {"translated_query", "7\t40\t0.900\t1.000E-10\t100\t129\t600\t0\t9\t12\t10M\n", 600, 12, false, 100, 129, 600, 0, 9,
     12, "MMMMMMMMMM"},
    // a chained region keeps its first backtrace over the union of spans
    {"chained", "7\t40\t0.900\t1.000E-10\t10\t100\t300\t110\t200\t300\t51M\n", ResultEntry::UnknownLength,
     ResultEntry::UnknownLength, false, 10, 100, 300, 110, 200, 300, "51M"},
    {"last_positions", "7\t40\t0.900\t1.000E-10\t0\t2147483645\t2147483646\t0\t0\t1\t1M\n", ResultEntry::UnknownLength,
     1, false, 0, 2147483645, 2147483646, 0, 0, 1, "M"},
    // wrapped scoring: a query of 300 doubled, the alignment in its second copy
    {"wrapped_query", "7\t356\t1.000\t3.632E-108\t200\t399\t300\t0\t199\t200\t200M\n", 300, 200, true, 200, 399, 300, 0,
     199, 200, "200M"},
    {"blanks_between_columns", "7  80 0.500\t\t1.000E-10 0 9 20 2 10 30 9M\n", 20, 30, false, 0, 9, 20, 2, 10, 30,
     "MMMMMMMMM"},
    // the LCA search's second pass: the best hit's region (116 residues) in
    // the query fields of a query of 156, score-only, no backtrace
    {"lca_second_pass_region", "7\t223\t0.768\t1.950E-71\t-1\t115\t116\t-1\t140\t141\n", 156, 141, false, -1, 115, 116,
     -1, 140, 141, ""},
    // --search-type 4 of a protein against a genome: the runs count
    // nucleotides (348 for 116 residues), forward and reverse target, and
    // turned round by swapresults (the protein is then the target)
    {"nucleotide_runs_protein_query",
     "7\t223\t1.000\t1.950E-71\t0\t115\t116\t1030\t1377\t4056\t-1\t-1\t955\t1377\t348M\n", 116, 4056,
     ResultEntry::NucleotideRuns, 0, 115, 116, 1030, 1377, 4056, "348M"},
    {"nucleotide_runs_reverse_target",
     "7\t57\t0.319\t8.483E-14\t0\t112\t116\t3249\t2893\t4056\t-1\t-1\t3351\t2884\t204M12D123M6D12M\n", 116, 4056,
     ResultEntry::NucleotideRuns, 0, 112, 116, 3249, 2893, 4056, "204M12D123M6D12M"},
    // besthitperset: a natural-log p-value in the score column
    {"besthitperset_log_pvalue", "7\t-5.376E+01\t1.000\t4.074E-26\t0\t55\t56\t0\t55\t56\n", 56, 56, false, 0, 55,
     56, 0, 55, 56, ""},
    {"besthitperset_log_pvalue_of_e_value_0", "7\t-7.084E+02\t0.755\t0.000E+00\t0\t9\t20\t2\t10\t30\t9M\n", 20, 30,
     false, 0, 9, 20, 2, 10, 30, "9M"},
    {"nucleotide_runs_swapped", "7\t66\t0.316\t1.008E-14\t1030\t1371\t4056\t1\t120\t123\t204M12D123M6D15M\n", 4056, 123,
     ResultEntry::WrappedQuery | ResultEntry::NucleotideRuns, 1030, 1371, 4056, 1, 120, 123, "204M12D123M6D15M"},
};

TEST(ResultEntryRecords, PossibleRecordsAreTakenAsTheyStand) {
    for (const Taken &t : taken) {
        // Names the table row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(t.name);
        const AlignmentResult r =
            ResultEntry::parseRecord(t.line, false, 3, "res", t.queryLength, t.targetLength, t.forms);
        // Every line in the table starts with key 7.
        EXPECT_EQ(r.dbKey, 7u);
        EXPECT_EQ(r.qStartPos, t.qStart);
        EXPECT_EQ(r.qEndPos, t.qEnd);
        EXPECT_EQ(r.qLen, t.qLen);
        EXPECT_EQ(r.dbStartPos, t.tStart);
        EXPECT_EQ(r.dbEndPos, t.tEnd);
        EXPECT_EQ(r.dbLen, t.tLen);
        // With the compressed flag off, the parser returns one letter per column, so runs have to
        // come back expanded and plain letters unchanged.
        EXPECT_EQ(r.backtrace, expandRuns(t.columns));
        // read compressed: the backtrace column as written
        const AlignmentResult c =
            ResultEntry::parseRecord(t.line, true, 3, "res", t.queryLength, t.targetLength, t.forms);
        EXPECT_EQ(c.qLen, t.qLen);
    }
}

// A backtrace counted in nucleotides against an amino-acid side is walked
// a third as long; every other record as it stands.
TEST(ResultEntryRecords, NucleotideRunsAreWalkedInResidueColumns) {
    // In the first row the target span 3249 to 2893 holds 357 nucleotides, which is what
    // 204+12+123+6+12 adds up to. Divided by three, the runs become 68M4D41M2D4M, and their
    // 68+41+4 = 113 query columns fill positions 0 to 112. The third row carries those divided
    // runs already and must not be divided again.
    const struct {
        const char *line;
        bool nucleotides;
        const char *residues; // runs
    } cases[] = {
        {"7\t57\t0.319\t8.483E-14\t0\t112\t116\t3249\t2893\t4056\t204M12D123M6D12M\n", true, "68M4D41M2D4M"},
        {"7\t66\t0.316\t1.008E-14\t1030\t1371\t4056\t1\t120\t123\t204M12D123M6D15M\n", true, "68M4D41M2D5M"},
        {"7\t57\t0.319\t8.483E-14\t0\t112\t116\t3249\t2893\t4056\t68M4D41M2D4M\n", false, ""},
        {"7\t50\t0.800\t1.000E-05\t9\t0\t10\t0\t9\t10\t9M\n", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // residueColumns has to give the same letters whether the backtrace was kept as runs or
        // expanded.
        for (const bool compressed : {true, false}) {
            // No sequence lengths are given and both forms are allowed, so the decision has to
            // come from the spans and runs of the record itself.
            const AlignmentResult r = ResultEntry::parseRecord(c.line, compressed, 3, "res", ResultEntry::UnknownLength,
                                                               ResultEntry::UnknownLength,
                                                               ResultEntry::WrappedQuery | ResultEntry::NucleotideRuns);
            EXPECT_EQ(ResultEntry::countsNucleotides(r), c.nucleotides);
            // Rows that don't count nucleotides leave residues empty, so there is nothing to
            // compare for them.
            if (c.nucleotides) {
                EXPECT_EQ(ResultEntry::residueColumns(r.backtrace), expandRuns(c.residues));
            }
        }
    }
}

struct Refused {
    const char *name;
    const char *line;
    size_t queryLength;
    size_t targetLength;
    // Decides whether the same line is possible at all: query positions 200 to 399 on a length of
    // 300 are accepted above with wrapped scoring and refused here without it.
    unsigned int forms;
    // Plain text, not a regular expression; the test escapes it before matching.
    const char *reason; // after the quoted line
};

// Limits are hit exactly: end 20 on length 20 fails because the last position is 19. Wrapped
// queries count as doubled, so 600 on length 300 fails because the last position is 599, and 50 to
// 399 fails because its 350 positions exceed one copy. For nucleotide runs, 346 isn't divisible by
// three, 348M3D needs 351 target positions where 1030 to 1377 has 348, and 351M gives 117 residues
// for a query of 116. The huge run doesn't fit into 64 bits and must still be reported as too
// long.
const Refused refused[] = {
    {"identity_nan", "7\t80\tnan\t1.000E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid number in column 3"},
    {"identity_inf", "7\t80\tinf\t1.000E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid number in column 3"},
    {"identity_above_1", "7\t80\t1.001\t1.000E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has an identity outside 0 to 1"},
    {"identity_huge", "7\t80\t4294967295\t1.000E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has an identity outside 0 to 1"},
    {"identity_negative", "7\t80\t-0.001\t1.000E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has an identity outside 0 to 1"},
    {"evalue_nan", "7\t80\t0.500\tnan\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid number in column 4"},
    {"evalue_inf", "7\t80\t0.500\t-inf\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid number in column 4"},
    {"evalue_overflow", "7\t80\t0.500\t1E999\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid number in column 4"},
    {"evalue_negative", "7\t80\t0.500\t-1E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has an e-value that is negative or not finite"},
    {"evalue_suffix", "7\t80\t0.500\t1e5x\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid number in column 4"},
    {"score_suffix", "7\t123abc\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has no valid integer in column 2"},
    {"score_nan", "7\tnan\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "has no valid integer in column 2"},
    {"score_real_past_32_bits", "7\t-2.148E+09\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has no valid integer in column 2"},
    {"score_real_suffix", "7\t-5.376E+01x\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has no valid integer in column 2"},
    {"query_length_0", "7\t80\t0.500\t1E-10\t0\t0\t0\t2\t10\t30\n", 20, 30, false, "has a query length below 1"},
    {"target_length_0", "7\t80\t0.500\t1E-10\t0\t9\t20\t0\t0\t0\n", 20, 30, false, "has a target length below 1"},
    {"query_end_at_length", "7\t80\t0.500\t1E-10\t0\t20\t20\t2\t10\t30\n", 20, 30, false,
     "has a query position outside its query length 20"},
    {"query_start_past_length", "7\t80\t0.500\t1E-10\t25\t9\t20\t2\t10\t30\n", 20, 30, false,
     "has a query position outside its query length 20"},
    {"target_end_at_length", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t30\t30\n", 20, 30, false,
     "has a target position outside its target length 30"},
    {"target_start_past_length", "7\t80\t0.500\t1E-10\t0\t9\t20\t31\t10\t30\n", 20, 30, false,
     "has a target position outside its target length 30"},
    {"end_minus_1", "7\t80\t0.500\t1E-10\t0\t-1\t20\t2\t10\t30\n", 20, 30, false,
     "has a query position outside its query length 20"},
    // a record with a backtrace is walked over its query: its length is the query's
    {"query_length_not_the_sequence", "7\t80\t0.500\t1E-10\t0\t9\t100000\t2\t10\t30\t9M1D\n", 116, 30, false,
     "has query length 100000, but its query sequence 3 has 116"},
    {"target_length_not_the_sequence", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t31\n", 20, 30, false,
     "has target length 31, but its target sequence 7 has 30"},
    {"backtrace_letter", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t5Z3M*\n", 20, 30, false,
     "has a backtrace with the letter 'Z'"},
    {"backtrace_lower_case", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t9m\n", 20, 30, false,
     "has a backtrace with the letter 'm'"},
    {"backtrace_ends_in_digits", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t9M12\n", 20, 30, false,
     "has a backtrace that ends in a run length"},
    {"backtrace_longer_than_query", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t9M2I\n", 20, 30, false,
     "has a backtrace longer than its query span"},
    {"backtrace_longer_than_target", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t9M1D\n", 20, 30, false,
     "has a backtrace longer than its target span"},
    {"backtrace_huge_run", "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t99999999999999999999M\n", 20, 30, false,
     "has a backtrace longer than its query span"},
    {"wrapped_query_is_no_protein", "7\t356\t1.000\t3.632E-108\t200\t399\t300\t0\t199\t200\t200M\n", 300, 200, false,
     "has a query position outside its query length 300"},
    {"wrapped_end_past_second_copy", "7\t356\t1.000\t3.632E-108\t400\t600\t300\t0\t199\t200\t200M\n", 300, 200, true,
     "has a query position outside its query length 300"},
    {"wrapped_span_longer_than_query", "7\t356\t1.000\t3.632E-108\t50\t399\t300\t0\t199\t200\t200M\n", 300, 200, true,
     "has a query position outside its query length 300"},
    // runs counted in nucleotides: only for readers that take them, every
    // run three times a column count, the other side inside its span
    {"nucleotide_runs_not_taken", "7\t223\t1.000\t1.950E-71\t0\t115\t116\t1030\t1377\t4056\t348M\n", 116, 4056,
     ResultEntry::WrappedQuery, "has a backtrace longer than its query span"},
    {"nucleotide_runs_not_thirds", "7\t223\t1.000\t1.950E-71\t0\t115\t116\t1030\t1377\t4056\t346M2D\n", 116, 4056,
     ResultEntry::NucleotideRuns, "has a backtrace longer than its query span"},
    {"nucleotide_runs_past_target", "7\t223\t1.000\t1.950E-71\t0\t115\t116\t1030\t1377\t4056\t348M3D\n", 116, 4056,
     ResultEntry::NucleotideRuns, "has a backtrace longer than its query span"},
    {"nucleotide_runs_third_too_long", "7\t223\t1.000\t1.950E-71\t0\t115\t116\t1030\t1377\t4056\t351M\n", 116, 4056,
     ResultEntry::NucleotideRuns, "has a backtrace longer than its query span"},
    {"key_only", "7\t5\n", 20, 30, false, "has 2 columns, too few for an alignment record"},
    {"key_junk", "x7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\n", 20, 30, false, "does not start with a target key"},
};

// The parser ends the process on these lines, so nothing it returns can be checked, just the exit
// code and the message.
TEST(ResultEntryRecordsDeath, ImpossibleRecordsAreTheCorruptResultError) {
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        const std::string line(r.line);
        const std::string shown = line.substr(0, line.find('\n'));
        // the reason, after the quoted line (a literal match: escape regex characters)
        std::string pattern;
        // Escapes characters with a meaning in regular expressions, so that a dot in a reason
        // matches only a dot.
        for (char c : std::string(r.reason)) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
                pattern.push_back('\\');
            }
            // Added for every character, after the backslash if it needed one.
            pattern.push_back(c);
        }
        // The ".*" skips the quoted input line, so the reason has to appear after it. The match is
        // a search, so further text may follow the reason.
        EXPECT_EXIT(ResultEntry::parseRecord(r.line, false, 3, "res", r.queryLength, r.targetLength, r.forms),
                    ::testing::ExitedWithCode(1), "Corrupt result entry 3 in database res: the line .* " + pattern);
    }
}

// Column counts next to the allowed ones (10, 11, 14, 15) keep the
// parser's own message.
TEST(ResultEntryRecordsDeath, ColumnCountsBesideTheFormsAreRefused) {
    // These lines have 12, 13 and 16 columns: two or three beyond the basic ten, and one beyond
    // the longest form of 15.
    const char *lines[] = {
        "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t1\t2\n",
        "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t1\t2\t3\n",
        "7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\t30\t1\t2\t3\t4\t9M\t5\n",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        // The forms argument is left out here, so its default applies.
        EXPECT_EXIT(ResultEntry::parseRecord(line, false, 3, "res", 20, 30), ::testing::ExitedWithCode(1),
                    "Invalid column count in alignment");
    }
    // Nine columns fall below the minimum of ten and get the corrupt-result wording instead of the
    // parser's column count message.
    EXPECT_EXIT(ResultEntry::parseRecord("7\t80\t0.500\t1E-10\t0\t9\t20\t2\t10\n", false, 3, "res", 20, 30),
                ::testing::ExitedWithCode(1), "has 9 columns, too few for an alignment record");
}

// One prefilter line with its key, score and diagonal columns.
struct PrefilterCase {
    const char *line;
    bool taken;
    // Read just for accepted lines; refused rows fill in zeros.
    int score, diagonal;
};

// The score has to fit a signed 32-bit integer and the diagonal a signed 16-bit one: 32767 passes
// and 32768 is refused. A key of 4294967295, the largest unsigned 32-bit value, is accepted, and
// the final newline may be absent. A plus sign, a lone minus, trailing letters and an absent
// diagonal are refused.
const PrefilterCase prefilterCases[] = {
    {"5\t0\t0\n", true, 0, 0},
    {"4294967295\t-2147483648\t-32768\n", true, -2147483648, -32768},
    {"5\t2147483647\t32767", true, 2147483647, 32767},
    {"5\t-40\t-1\n", true, -40, -1},
    {"5\t9999999999999999999999999999999999999999\t0\n", false, 0, 0},
    {"5\t2147483648\t0\n", false, 0, 0},
    {"5\t-2147483649\t0\n", false, 0, 0},
    {"5\t123abc\t0\n", false, 0, 0},
    {"5\t1e5x\t0\n", false, 0, 0},
    {"5\tnan\t0\n", false, 0, 0},
    {"5\t10\t32768\n", false, 0, 0},
    {"5\t10\t-32769\n", false, 0, 0},
    {"5\t10\tx\n", false, 0, 0},
    {"5\t10\t-\n", false, 0, 0},
    {"5\t+10\t0\n", false, 0, 0},
    {"5\t10\n", false, 0, 0},
};

TEST(ResultEntryPrefilter, HitNumbersAreWholeAndInRange) {
    for (const PrefilterCase &c : prefilterCases) {
        SCOPED_TRACE(c.line);
        unsigned int key = 0;
        // Both outputs start at 1, so the row of zeros fails if the parser leaves them untouched.
        int score = 1;
        int diagonal = 1;
        if (c.taken) {
            ResultEntry::parsePrefilterLine(c.line, 3, "pref", key, score, diagonal);
            EXPECT_EQ(score, c.score);
            EXPECT_EQ(diagonal, c.diagonal);
        } else {
            // The call happens in a child process, so the exit doesn't stop the loop over the
            // remaining rows.
            EXPECT_EXIT(ResultEntry::parsePrefilterLine(c.line, 3, "pref", key, score, diagonal),
                        ::testing::ExitedWithCode(1), "Corrupt result entry 3 in database pref: the line");
        }
    }
}
} // namespace
