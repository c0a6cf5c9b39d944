// Printed names of the base type codes, as used in every module's messages.
#include "Dbtype.h"

// Uses the low 16 bits of a type word as an index into a fixed table of names. The result points
// to a string literal, so it stays valid for the whole run and must not be freed.
const char *Dbtype::name(int dbtype) {
    // The position is the code, so "Unknown" fills the gaps, Omit (13) among them, to keep later
    // names in place.
    static const char *const names[21] = {"Aminoacid",
                                          "Nucleotide",
                                          "Profile",
                                          "Unknown",
                                          "Unknown",
                                          "Alignment",
                                          "Clustering",
                                          "Prefilter",
                                          "Taxonomy",
                                          "Index",
                                          "CA3M",
                                          "MSA",
                                          "Generic",
                                          "Unknown",
                                          "Bi-directional prefilter",
                                          "Offsetted headers",
                                          "Directory",
                                          "Flatfile",
                                          "Unknown",
                                          "stdin",
                                          "uri"};
    // The mask also removes the sign: 0x80000001 gives 1, "Nucleotide". Only the upper bound needs
    // a test.
    int code = dbtype & 0xFFFF;
    if (code > 20) {
        return "Unknown";
    }
    return names[code];
}
