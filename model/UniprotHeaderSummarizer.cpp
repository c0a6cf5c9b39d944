// Parsing of the two header styles, the ranking of members and the summary line.
#include "UniprotHeaderSummarizer.h"

#include "PatternCompiler.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Arranges the records as a binary max-heap by priority with the classic sift-down
// construction; the summary then reads them front to back in array order, so the
// record ranked highest comes first and the rest follow this exact arrangement.
template <typename T> void heapOrder(std::vector<T> &records) {
    // The index type is signed so that the parent loop can count down past 0 and stop at -1; with
    // an unsigned type the test parent >= 0 would hold forever.
    const long n = static_cast<long>(records.size());
    if (n < 2) {
        return;
    }
    // Parents are handled last to first, so both subtrees below a parent are already heaps when
    // its value is sifted. Priorities 0, -3, 4 become 4, -3, 0: the front is the largest, but the
    // rest is not sorted.
    for (long parent = (n - 2) / 2; parent >= 0; parent--) {
        T value = records[parent];
        long hole = parent;
        while (2 * hole + 2 < n) {
            long child = 2 * hole + 2;
            // Of two equal children the right one moves up. Changing this tie rule would change
            // the order of names and members in the summary line.
            if (records[child].priority < records[child - 1].priority) {
                child--;
            }
            records[hole] = records[child];
            hole = child;
        }
        // With an even count the last parent has only a left child, which the loop above skips
        // because it needs a right one. For n = 4 that is parent 1 with child 3.
        if ((n & 1) == 0 && hole == (n - 2) / 2) {
            records[hole] = records[2 * hole + 1];
            hole = 2 * hole + 1;
        }
        // The hole sank to a leaf without being compared with value, so value now climbs back to
        // its place, at most up to the parent it came from.
        long up = (hole - 1) / 2;
        while (hole > parent && records[up].priority < value.priority) {
            records[hole] = records[up];
            hole = up;
            up = (hole - 1) / 2;
        }
        records[hole] = value;
    }
}

// Each marker is located before the first field is written, so out stays untouched when the result
// is false. Every search starts at or after an earlier hit, which enforces the order of the
// fields.
bool parseUniprotHeader(const std::string &header, UniprotHeader &out) {
    const size_t firstBar = header.find('|');
    if (firstBar == std::string::npos) {
        return false;
    }
    const size_t secondBar = header.find('|', firstBar + 1);
    if (secondBar == std::string::npos) {
        return false;
    }
    const size_t blank = header.find(' ', secondBar + 1);
    if (blank == std::string::npos) {
        return false;
    }
    const size_t os = header.find(" OS=", blank);
    if (os == std::string::npos) {
        return false;
    }
    const size_t organismStart = os + 4;
    // The gene name is optional; without GN= the organism text ends at PE= instead.
    size_t marker = header.find(" GN=", organismStart);
    if (marker == std::string::npos) {
        marker = header.find(" PE=", organismStart);
    }
    if (marker == std::string::npos) {
        return false;
    }
    const size_t pe = header.find("PE=", marker);
    if (pe == std::string::npos) {
        return false;
    }
    const size_t sv = header.find(" SV=", pe + 3);
    if (sv == std::string::npos) {
        return false;
    }
    out.dbType = header.substr(0, firstBar);
    out.identifier = header.substr(firstBar + 1, secondBar - firstBar - 1);
    out.proteinName = header.substr(blank + 1, os - blank - 1);
    out.organismName = header.substr(organismStart, marker - organismStart);
    // Text that does not start with a number reads as 0.
    out.existence = static_cast<unsigned int>(strtoul(header.substr(pe + 3, sv - pe - 3).c_str(), NULL, 10));
    return true;
}

} // namespace

bool UniprotHeader::isUninformative() const {
    // Built on the first call and shared by later ones, so the pattern is not set up again for
    // every header.
    static const PatternCompiler uninformative(
        "hypothetical|unknown|putative|predicted|unnamed|probable|partial|possible|uncharacterized|fragment");
    return uninformative.matches(proteinName.c_str());
}

std::string UniprotHeaderSummarizer::summarize(const std::vector<std::string> &headers) {
    std::vector<UniprotHeader> records;
    std::string representative;
    for (size_t i = 0; i < headers.size(); i++) {
        UniprotHeader record;
        if (parseUniprotHeader(headers[i], record) == false) {
            continue;
        }
        // Only the header at index 0 can name the representative. If it does not parse, the name
        // stays empty and no later member takes its place.
        if (i == 0) {
            representative = record.identifier;
        }
        record.priority = 0;
        if (record.isUninformative() == false) {
            int base = -5;
            if (record.dbType == "sp") {
                base = -1;
            } else if (record.dbType == "tr") {
                base = -4;
            }
            // The level is capped at 5 and cast before the addition, because adding an unsigned
            // value to a negative base would wrap. Level 1 in sp gives -1 + 1 = 0, level 3 in tr
            // gives -4 + 3 = -1.
            record.priority = base + static_cast<int>(std::min(record.existence, 5u));
        }
        records.push_back(record);
    }
    // Priorities are compared as signed numbers: a TrEMBL entry with evidence
    // level 1 (priority -3) must rank below a Swiss-Prot entry, not above it.
    heapOrder(records);

    std::string summary =
        "Representative=" + representative + " n=" + std::to_string(headers.size()) + " Descriptions=[";
    // These pointers refer to names inside records, which must therefore not grow or be reordered
    // from here on.
    std::vector<const std::string *> written;
    // Stops after six different names; a repeated name is passed over without using up a place.
    for (size_t i = 0; i < records.size() && written.size() < 6; i++) {
        const std::string &name = records[i].proteinName;
        bool seen = false;
        for (const std::string *w : written) {
            if (*w == name) {
                seen = true;
                break;
            }
        }
        if (seen) {
            continue;
        }
        if (written.empty() == false) {
            summary.push_back('|');
        }
        summary.append(name);
        written.push_back(&name);
    }
    summary.append("] Members=");
    // Lists every parsed record, the representative and repeated names included, while n above
    // also counts headers that did not parse.
    for (size_t i = 0; i < records.size(); i++) {
        if (i > 0) {
            summary.push_back(',');
        }
        summary.append(records[i].identifier);
    }
    summary.push_back('\n');
    return summary;
}

std::string OstrelleHeaderSummarizer::summarize(const std::vector<std::string> &headers) {
    std::vector<OstrelleHeader> records;
    std::string representative;
    for (size_t i = 0; i < headers.size(); i++) {
        const std::string &header = headers[i];
        OstrelleHeader record;
        if (header.find("UPI") != std::string::npos) {
            record.type = "UPI";
            record.priority = 4;
        } else {
            record.type = "lessImportant";
            record.priority = 1;
        }
        const size_t blank = header.find(' ');
        if (blank == std::string::npos) {
            continue;
        }
        record.identifier = header.substr(0, blank);
        if (i == 0) {
            representative = record.identifier;
        }
        records.push_back(record);
    }
    heapOrder(records);

    std::string summary = "Representative=" + representative + " n=" + std::to_string(headers.size()) + " Members=";
    for (size_t i = 0; i < records.size(); i++) {
        // Compares by identifier, so a later record that repeats the representative's accession is
        // left out as well.
        if (records[i].identifier != representative) {
            summary.append(records[i].identifier);
            summary.push_back(',');
        }
    }
    // The comma after the last member becomes the line end. With no member listed the text ends in
    // "Members=" and the line feed is appended.
    if (summary.empty() == false && summary.back() == ',') {
        summary.back() = '\n';
    } else {
        summary.push_back('\n');
    }
    return summary;
}
