#ifndef QUELMO_TRANSLATE_NUCL_H
#define QUELMO_TRANSLATE_NUCL_H
// One NCBI genetic code: the residue of every codon, IUPAC ambiguity letters included
// (a codon whose possible readings all give one residue translates to it; D/N gives
// B, E/Q Z, I/L J, other mixes X), and the stop and start codons for the ORF finder.
// Translation walks a 4097-state table: three lookups and additions per codon.
#include <set>

class TranslateNucl {
  public:
    enum GenCode {
        CANONICAL = 1,
        VERT_MITOCHONDRIAL = 2,
        YEAST_MITOCHONDRIAL = 3,
        MOLD_MITOCHONDRIAL = 4,
        INVERT_MITOCHONDRIAL = 5,
        CILIATE = 6,
        FLATWORM_MITOCHONDRIAL = 9,
        EUPLOTID = 10,
        PROKARYOTE = 11,
        ALT_YEAST = 12,
        ASCIDIAN_MITOCHONDRIAL = 13,
        ALT_FLATWORM_MITOCHONDRIAL = 14,
        BLEPHARISMA = 15,
        CHLOROPHYCEAN_MITOCHONDRIAL = 16,
        TREMATODE_MITOCHONDRIAL = 21,
        SCENEDESMUS_MITOCHONDRIAL = 22,
        THRAUSTOCHYTRIUM_MITOCHONDRIAL = 23,
        PTEROBRANCHIA_MITOCHONDRIAL = 24,
        GRACILIBACTERIA = 25,
        PACHYSOLEN = 26,
        KARYORELICT = 27,
        CONDYLOSTOMA = 28,
        MESODINIUM = 29,
        PERTRICH = 30,
        BLASTOCRITHIDIA = 31
    };

    explicit TranslateNucl(GenCode code);

    // aa[p/3] for every codon p = 0, 3, ... below length; lower case when any of the
    // three letters is lower case. No terminator is written.
    void translate(char *aa, const char *nucleotides, int length) const;
    char translateSingleCodon(const char *codon) const;

    // "-ACMGRSVTWYHKDBN": the position of a letter is its 4-bit base set (A1 C2 G4 T8).
    static const char *charToBase;

    char aminoAcid[4097];
    std::set<int> stopCodons;
    std::set<int> startCodons;
    int nextState[4097];
    int baseToIdx[256];

  private:
    void initTranslationTable(const char *residues, const char *starts);
    void initConversionTable();
};

#endif
