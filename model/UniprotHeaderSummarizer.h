// Header summaries: one line that names a cluster's representative, counts its
// members, lists a few protein descriptions and the member accessions, built from
// the FASTA headers of the members (representative first). Two header styles:
// UniProt-style headers and the headers of the metagenomic protein database.
#ifndef QUELMO_UNIPROT_HEADER_SUMMARIZER_H
#define QUELMO_UNIPROT_HEADER_SUMMARIZER_H

#include <cstdint>
#include <string>
#include <vector>

class HeaderSummarizer {
  public:
    virtual std::string summarize(const std::vector<std::string> &headers) = 0;
    virtual ~HeaderSummarizer() {}
};

class UniprotHeaderSummarizer : public HeaderSummarizer {
  public:
    std::string summarize(const std::vector<std::string> &headers) override;
    ~UniprotHeaderSummarizer() override {}
};

class OstrelleHeaderSummarizer : public HeaderSummarizer {
  public:
    std::string summarize(const std::vector<std::string> &headers) override;
    ~OstrelleHeaderSummarizer() override {}
};

// One parsed UniProt-style header: "db|accession|name description OS=... PE=n SV=m".
struct UniprotHeader {
    std::string dbType;
    std::string identifier;
    std::string proteinName;
    std::string organismName;
    unsigned int existence;
    // Ranking value; signed, because the database penalties push it below zero.
    int priority;

    UniprotHeader() : existence(0), priority(0) {}

    // True when the protein name carries a word such as "hypothetical" or "putative".
    bool isUninformative() const;
};

// One parsed header of the metagenomic protein database.
struct OstrelleHeader {
    std::string type;
    std::string identifier;
    int priority;

    OstrelleHeader() : priority(0) {}
};

#endif
