// extractdomains: the domain hits of every MSA's query are carried over to
// the other members: each member's columns under a domain's query region are
// scored against the query row, and the region is kept when its coverage of the
// domain and its e-value pass the thresholds.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "KSeqWrapper.h"
#include "MsaReader.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace ExtractDomains {

// One domain line. Positions are kept as read, without shifting. mapMsa uses qStart and qEnd as
// limits on the count of match columns and tLen as the divisor for coverage, while tStart and tEnd
// are merely passed on to the output.
struct Domain {
    std::string query;
    unsigned int qStart;
    unsigned int qEnd;
    unsigned int qLen;
    std::string target;
    unsigned int tStart;
    unsigned int tEnd;
    unsigned int tLen;
    double evalue;
};

// start and end are 0-based columns of the member's row, whereas residues counts the letters of
// the entire row, not those of the region. domain points into the vector given to mapMsa, which
// therefore has to outlive the regions.
struct Region {
    std::string member;
    long start;
    long end;
    long residues;
    const Domain *domain;
    double evalue;
};

inline bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Relies on strtoul, which gives 0 for text that does not begin with a number, so a malformed
// field is not reported.
unsigned int readUnsigned(const std::string &field) {
    return static_cast<unsigned int>(strtoul(field.c_str(), nullptr, 10));
}

std::vector<Domain> getEntries(const std::string &text) {
    std::vector<Domain> domains;
    for (const std::string &line : Util::split(text, "\n")) {
        const std::vector<std::string> fields = Util::split(line, "\t");
        // Lines with fewer fields are not domain lines.
        if (fields.size() < 9) {
            continue;
        }
        // Initialised by position, so this list must follow the order of the struct's fields. The
        // columns are ordered differently: the target name is column 1 of the line but the fifth
        // field. Columns after the ninth are ignored.
        domains.push_back(Domain{fields[0], readUnsigned(fields[2]), readUnsigned(fields[3]), readUnsigned(fields[4]),
                                 fields[1], readUnsigned(fields[5]), readUnsigned(fields[6]), readUnsigned(fields[7]),
                                 strtod(fields[8].c_str(), nullptr)});
    }
    return domains;
}

// Grows linearly with the length and falls exponentially with the score. For 200 residues, a score
// of 0 gives 8.2 and a score of 50 about 1.3e-05.
double computeEvalue(unsigned int residues, int score) {
    return residues * 0.041 * exp(-0.267 * score);
}

// Local score of the member's columns tStart..tEnd against the query row from
// match index qStart to qEnd, in half bits, gaps 10 + 1 per position, never
// below 0. Rows that end early end the walk.
int scoreSubAlignment(std::string query, std::string member, unsigned int qStart, unsigned int qEnd,
                      unsigned int tStart, unsigned int tEnd, const SubstitutionMatrix &matrix) {
    // Covers an empty query range as well as a member region of a single column, for which the
    // caller passes equal start and end.
    if (qStart == qEnd || tStart >= tEnd) {
        return 0;
    }
    // Both rows are translated in full, so the codes can be indexed by the same i and j as the
    // letters. The cast to unsigned char keeps characters above 127 from becoming negative
    // indexes.
    std::vector<unsigned char> q(query.size());
    std::vector<unsigned char> t(member.size());
    for (size_t i = 0; i < query.size(); i++) {
        q[i] = matrix.letterToCode[static_cast<unsigned char>(query[i])];
    }
    for (size_t i = 0; i < member.size(); i++) {
        t[i] = matrix.letterToCode[static_cast<unsigned char>(member[i])];
    }
    // The limits are clamped to the row lengths, so the gap loops below cannot run past a short
    // row.
    const size_t qLimit = std::min<size_t>(qEnd, query.size());
    const size_t tLimit = std::min<size_t>(tEnd, member.size());
    size_t i = qStart;
    size_t j = tStart;
    int running = 0;
    int best = 0;
    unsigned int steps = 0;
    // Clamping at 0 is what makes the score local: a bad stretch can erase what was gained before
    // it, but does not burden what follows. best keeps the highest value seen.
    auto lower = [&running](int by) { running = std::max(0, running - by); };
    while (i < query.size() && j < member.size()) {
        // Both indexes move through a query gap, since the rows share these columns. A gap of
        // three columns costs 10 + 3 = 13, or less when the score reaches 0 first.
        if (query[i] == '-') {
            lower(10);
            while (i < qLimit && query[i] == '-' && j < member.size()) {
                lower(1);
                i++;
                j++;
            }
            // The gap may have reached the end of a row, and the accesses below need valid
            // indexes.
            if (i >= query.size() || j >= member.size()) {
                break;
            }
        }
        // Deletions and insertions that directly follow each other share one opening cost: "--ab"
        // costs 10 + 2 + 2 = 14.
        if (member[j] == '-' || isLower(member[j])) {
            lower(10);
            if (j >= tLimit) {
                break;
            }
            while (j < tLimit && member[j] == '-') {
                lower(1);
                j++;
                i++;
            }
            // Lower-case letters are insertions, which have no column in the query row, so only j
            // moves. Advancing i as well would shift the rest of the comparison.
            while (j < tLimit && isLower(member[j])) {
                lower(1);
                j++;
            }
        } else {
            running = std::max(0, running + matrix.scoreMatrix[q[i]][t[j]]);
            i++;
            j++;
        }
        best = std::max(best, running);
        // A turn of the loop is one step, however many columns a gap run consumed in it.
        steps++;
        if (steps >= qEnd - qStart || j >= tLimit) {
            break;
        }
    }
    return std::max(best, running);
}

// Member identifier, with the "Split=" value of the comment when one is given.
std::string memberIdentifier(const std::string &name, const std::string &comment) {
    std::string id = Util::parseFastaHeader(name.c_str());
    const size_t split = comment.find("Split=");
    if (split != std::string::npos) {
        // 6 is the length of "Split=". The value runs to the next space or newline: "Split=2 "
        // turns the identifier X into X_2, while "Split=0 " leaves it as X.
        const size_t start = split + 6;
        const size_t end = comment.find_first_of(" \n", start);
        if (end != std::string::npos) {
            const std::string value = comment.substr(start, end - start);
            if (value != "0") {
                id += "_" + value;
            }
        }
    }
    return id;
}

// Both affixes have ten characters. The size test comes first so that size() - 10 cannot wrap
// around for shorter names.
bool isConsensus(const std::string &name) {
    return name.size() >= 10 &&
           (name.compare(0, 10, "consensus_") == 0 || name.compare(name.size() - 10, 10, "_consensus") == 0);
}

// The first usable row becomes the query row, and each row, including that one, is then checked
// against each domain. A row gives at most one region per domain, and the regions come out in row
// order, then domain order.
std::vector<Region> mapMsa(const std::string &msa, const std::vector<Domain> &domains, float minCoverage,
                           double maxEvalue, const SubstitutionMatrix &matrix) {
    std::vector<Region> regions;
    KSeqBuffer reader(msa.data(), msa.size());
    std::string queryRow;
    bool haveQuery = false;
    while (reader.ReadEntry()) {
        const KSeqWrapper::KSeqEntry &e = reader.entry;
        if (e.name.l == 0 || e.sequence.l == 0) {
            Debug(Debug::WARNING) << "Invalid fasta entry!\n";
            continue;
        }
        const std::string name(e.name.s, e.name.l);
        // Tested before the query row is chosen, so a consensus at the top of the MSA does not
        // take the query's place.
        if (isConsensus(name)) {
            continue;
        }
        const std::string row(e.sequence.s, e.sequence.l);
        // The row is not skipped after being stored: the query is mapped like a member and can
        // appear in the output itself.
        if (!haveQuery) {
            queryRow = row;
            haveQuery = true;
        }
        const std::string member = memberIdentifier(name, std::string(e.comment.s, e.comment.l));
        // Gaps are left out and insertions are counted. The sum feeds the e-value and limits the
        // region's end.
        long letters = 0;
        for (const char c : row) {
            letters += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? 1 : 0;
        }
        for (const Domain &domain : domains) {
            // match counts the columns passed so far that are not insertions, which ties a
            // position in this row to a position in the query. With qStart 2, qEnd 5 and the row
            // "ACDEFG", start is set at column 2 and match reaches 5 after column 4. The region is
            // 2 to 4 with a span of 3, and for a tLen of 4 the coverage is 0.75.
            long match = 0;
            long start = -1;
            long startMatch = 0;
            for (size_t k = 0; k < row.size(); k++) {
                const char c = row[k];
                if (start < 0) {
                    // The domain's range has been passed without meeting a letter, so this member
                    // has nothing under the domain.
                    if (match > static_cast<long>(domain.qEnd)) {
                        break;
                    }
                    // Leading gaps are passed over, so a region begins on a letter. startMatch
                    // keeps the query position of that column, which lets the scoring start both
                    // rows at the same place.
                    if (c != '-' && c != '.' && match >= static_cast<long>(domain.qStart)) {
                        start = static_cast<long>(k);
                        startMatch = match;
                    }
                } else if (match > static_cast<long>(domain.qEnd)) {
                    break;
                }
                if (!isLower(c)) {
                    match++;
                }
                // The region is judged only when the count stands exactly at qEnd; before that the
                // walk just moves on.
                if (match != static_cast<long>(domain.qEnd) || start < 0) {
                    continue;
                }
                const long end = std::min(static_cast<long>(k), letters - 1);
                // A capped end before the start spans nothing.
                const long span = std::max(0L, end - start + 1);
                const float coverage = static_cast<float>(span) / static_cast<float>(domain.tLen);
                const int score = end >= start ? scoreSubAlignment(queryRow, row, static_cast<unsigned int>(startMatch),
                                                                   domain.qEnd, static_cast<unsigned int>(start),
                                                                   static_cast<unsigned int>(end), matrix)
                                               : 0;
                // The domain's own e-value is added, so a region cannot look more significant than
                // the domain hit it is derived from.
                const double evalue = computeEvalue(static_cast<unsigned int>(letters), score) + domain.evalue;
                // Both comparisons are strict: a value equal to its threshold is rejected.
                if (coverage > minCoverage && evalue < maxEvalue) {
                    regions.push_back(Region{member, start, end, letters, &domain, evalue});
                    break;
                }
                // A region that failed can still grow through insertions directly behind it. They
                // leave match at qEnd, so the tests repeat with the end one column further on. Any
                // other next column ends the attempt.
                if (k + 1 < row.size() && !isLower(row[k + 1])) {
                    break;
                }
            }
        }
    }
    return regions;
}

} // namespace ExtractDomains

using ExtractDomains::Domain;
using ExtractDomains::Region;

int extractdomains(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> alignments(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    alignments.open(DBReader<unsigned int>::OrderByOffset);
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
    const int msaType = par.msaType;
    // A type outside 0 to 2 is opened as type 2 here; the loop stops the run with an error at the
    // first entry that has both an MSA and domains.
    MsaInput input(par.db2.path, msaType >= 0 && msaType <= 2 ? msaType : 2, par.threads);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, Dbtype::Alignment);
    writer.open();

    Debug::Progress progress(alignments.getSize());
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        std::string msa;
        std::string out;
        char value[64];
#pragma omp for schedule(dynamic, 100)
        for (size_t id = 0; id < alignments.getSize(); id++) {
            progress.updateProgress();
            const unsigned int key = alignments.getDbKey(id);
            const unsigned int msaId = input.reader->getId(key);
            // Entries without an MSA, without domain lines or with an unreadable MSA are skipped
            // with a warning and get no output entry.
            if (msaId == UINT_MAX) {
                Debug(Debug::WARNING) << "Can not find MSA for key " << key << "!\n";
                continue;
            }
            // The stored length includes the terminating byte, which is not part of the text. The
            // test for 0 keeps the subtraction from wrapping around.
            const size_t length = alignments.getEntryLen(id);
            const std::vector<Domain> domains =
                ExtractDomains::getEntries(std::string(alignments.getData(id, thread), length > 0 ? length - 1 : 0));
            if (domains.empty()) {
                Debug(Debug::WARNING) << "Can not map any entries for entry " << key << "!\n";
                continue;
            }
            if (msaType < 0 || msaType > 2) {
                Debug(Debug::ERROR) << "Input type not implemented!\n";
                EXIT(EXIT_FAILURE);
            }
            if (!input.entryText(msaId, thread, msa)) {
                Debug(Debug::WARNING) << "Invalid msa " << msaId << "! Skipping entry.\n";
                continue;
            }
            // An entry whose members all fail the thresholds is still written, with empty text,
            // unlike the skipped ones above.
            out.clear();
            for (const Region &region : ExtractDomains::mapMsa(msa, domains, par.covThr, par.evalThr, matrix)) {
                // The pointer is valid because domains lives until the end of this iteration.
                const Domain &d = *region.domain;
                // Formatted separately because %g gives the short form with an exponent when
                // needed, while std::to_string would print 1.3e-05 as 0.000013.
                snprintf(value, sizeof(value), "%g", region.evalue);
                out.append(region.member).append("\t").append(d.target).append("\t");
                out.append(std::to_string(region.start)).append("\t").append(std::to_string(region.end));
                out.append("\t").append(std::to_string(region.residues)).append("\t");
                out.append(std::to_string(d.tStart)).append("\t").append(std::to_string(d.tEnd)).append("\t");
                out.append(std::to_string(d.tLen)).append("\t").append(value).append("\n");
            }
            writer.writeData(out.c_str(), out.size(), key, thread);
        }
    }
    writer.close(true, true);
    alignments.close();
    return EXIT_SUCCESS;
}
