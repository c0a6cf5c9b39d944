// Cluster header summaries in both header styles.
#include "UniprotHeaderSummarizer.h"

#include <gtest/gtest.h>

namespace {

// Feeds lists of sequence headers to the two summarizers and compares the whole returned line,
// trailing newline included. The representative comes from the first header, whatever the ranking
// of the others, and n counts the headers handed in, even those that are skipped. The UniProt
// style lists the representative among the members too, while the Ostrelle style leaves it out.
struct Case {
    const char *name;
    std::vector<std::string> headers;
    std::string expected;
};

TEST(UniprotHeaderSummarizer, Summaries) {
    // Descriptions follow the member order, drop repeats and stop at six. In six_descriptions the
    // members come out as G,E,C,D,B,F,A, so A is seventh and its name N1 is the one left out. In
    // skipped_but_counted the first header has no SV field, so the representative stays empty
    // while n is still 3.
    const Case cases[] = {
        // Equal priorities are reordered by the heap construction, as in the
        // cases below with an even number of records.
        // TrEMBL with evidence 1 has priority -3 and ranks below Swiss-Prot (0):
        // priorities are compared as signed numbers.
        {"signed_priorities",
         {"sp|P1|A_HUMAN Alpha OS=Homo sapiens OX=9606 GN=A PE=1 SV=1",
          "sp|P2|B_HUMAN Beta OS=Homo sapiens OX=9606 PE=1 SV=1",
          "tr|P3|C_HUMAN Alpha OS=Homo sapiens OX=9606 PE=1 SV=1"},
         "Representative=P1 n=3 Descriptions=[Beta|Alpha] Members=P2,P1,P3\n"},
        {"evidence_ranks",
         {"tr|T1|X Low OS=o PE=5 SV=1", "sp|S1|Y High OS=o PE=5 SV=1", "xx|O1|Z Other OS=o PE=2 SV=1"},
         "Representative=T1 n=3 Descriptions=[High|Low|Other] Members=S1,T1,O1\n"},
        {"skipped_but_counted",
         {"sp|P1|A Alpha OS=o PE=1", "sp|P2|B Beta OS=o PE=1 SV=1", "no bars here"},
         "Representative= n=3 Descriptions=[Beta] Members=P2\n"},
        {"uninformative_case_sensitive",
         {"sp|P1|A putative kinase OS=o PE=1 SV=1", "sp|P2|B Putative kinase OS=o PE=1 SV=1"},
         "Representative=P1 n=2 Descriptions=[Putative kinase|putative kinase] Members=P2,P1\n"},
        {"six_descriptions",
         {"sp|A|x N1 OS=o PE=1 SV=1", "sp|B|x N2 OS=o PE=1 SV=1", "sp|C|x N3 OS=o PE=1 SV=1",
          "sp|D|x N4 OS=o PE=1 SV=1", "sp|E|x N5 OS=o PE=1 SV=1", "sp|F|x N6 OS=o PE=1 SV=1",
          "sp|G|x N7 OS=o PE=1 SV=1"},
         "Representative=A n=7 Descriptions=[N7|N5|N3|N4|N2|N6] Members=G,E,C,D,B,F,A\n"},
        {"repeated_names",
         {"sp|A|x Same OS=o PE=1 SV=1", "sp|B|x Same OS=o PE=1 SV=1"},
         "Representative=A n=2 Descriptions=[Same] Members=B,A\n"},
        {"empty", {}, "Representative= n=0 Descriptions=[] Members=\n"},
    };
    // One object serves all cases, so records kept from an earlier call would show up in a later
    // line, most plainly in the empty case at the end.
    UniprotHeaderSummarizer summarizer;
    for (const Case &c : cases) {
        EXPECT_EQ(summarizer.summarize(c.headers), c.expected) << c.name;
    }
}

TEST(UniprotHeaderSummarizer, UninformativeNamesKeepPriorityZero) {
    UniprotHeader header;
    header.proteinName = "uncharacterized protein";
    EXPECT_TRUE(header.isUninformative());
    // The match is case-sensitive: a capital first letter is enough to make the name count as
    // informative.
    header.proteinName = "Uncharacterized protein";
    EXPECT_FALSE(header.isUninformative());
}

TEST(OstrelleHeaderSummarizer, Summaries) {
    // In upi_first the UPI member moves to the front and the rest follow in reverse input order,
    // m2 before m1. A header without a blank adds no member but still counts in n.
    const Case cases[] = {
        {"upi_first",
         {"rep1 something", "m1 x", "UPI0001 y", "m2 z"},
         "Representative=rep1 n=4 Members=UPI0001,m2,m1\n"},
        {"single_member", {"rep1 alone"}, "Representative=rep1 n=1 Members=\n"},
        {"no_blank_skipped", {"rep1 a", "noblank"}, "Representative=rep1 n=2 Members=\n"},
    };
    OstrelleHeaderSummarizer summarizer;
    for (const Case &c : cases) {
        EXPECT_EQ(summarizer.summarize(c.headers), c.expected) << c.name;
    }
}

} // namespace
