// The database type word stored in NAME.dbtype: base type code in bits 0-15,
// extended flags in bits 17-30, bit 31 set when entries are compressed.
// Shared by the reader, the writer and every module that checks input types.
#ifndef QUELMO_DBTYPE_H
#define QUELMO_DBTYPE_H

struct Dbtype {
    static constexpr int Aminoacid = 0;
    static constexpr int Nucleotide = 1;
    static constexpr int Profile = 2;
    static constexpr int Alignment = 5;
    static constexpr int Clustering = 6;
    static constexpr int Prefilter = 7;
    static constexpr int Taxonomy = 8;
    static constexpr int Index = 9;
    static constexpr int CA3M = 10;
    static constexpr int MSA = 11;
    static constexpr int Generic = 12;
    // A request to the writer: write no type file at all.
    static constexpr int Omit = 13;
    static constexpr int BiDirectionalPrefilter = 14;
    static constexpr int OffsettedHeaders = 15;
    // Argument kinds that are not databases.
    static constexpr int Directory = 16;
    static constexpr int Flatfile = 17;
    static constexpr int Stdin = 19;
    static constexpr int Uri = 20;

    // Base type of a type word (low 16 bits).
    static int base(int dbtype) { return dbtype & 0xFFFF; }
    // Printed name of a base type; "Unknown" for codes without a name.
    static const char *name(int dbtype);
};

struct DbtypeFlag {
    // Extended type values (set with DBReader::setExtendedDbtype).
    static constexpr unsigned short NeedSrc = 2;
    static constexpr unsigned short ContextPseudoCounts = 4;
    static constexpr unsigned short Padded = 8;
    // Bit 31 of the word.
    static constexpr unsigned int Compressed = 0x80000000u;
};

#endif
