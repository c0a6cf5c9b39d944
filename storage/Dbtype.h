// The database type word stored in NAME.dbtype: base type code in bits 0-15,
// extended flags in bits 17-30, bit 31 set when entries are compressed.
// Shared by the reader, the writer and every module that checks input types.
#ifndef QUELMO_DBTYPE_H
#define QUELMO_DBTYPE_H

struct Dbtype {
    static const int Aminoacid = 0;
    static const int Nucleotide = 1;
    static const int Profile = 2;
    static const int Alignment = 5;
    static const int Clustering = 6;
    static const int Prefilter = 7;
    static const int Taxonomy = 8;
    static const int Index = 9;
    static const int CA3M = 10;
    static const int MSA = 11;
    static const int Generic = 12;
    // A request to the writer: write no type file at all.
    static const int Omit = 13;
    static const int BiDirectionalPrefilter = 14;
    static const int OffsettedHeaders = 15;
    // Argument kinds that are not databases.
    static const int Directory = 16;
    static const int Flatfile = 17;
    static const int Stdin = 19;
    static const int Uri = 20;

    // Base type of a type word (low 16 bits).
    static int base(int dbtype) { return dbtype & 0xFFFF; }
    // Printed name of a base type; "Unknown" for codes without a name.
    static const char *name(int dbtype);
};

struct DbtypeFlag {
    // Extended type values (set with DBReader::setExtendedDbtype).
    static const unsigned short NeedSrc = 2;
    static const unsigned short ContextPseudoCounts = 4;
    static const unsigned short Padded = 8;
    // Bit 31 of the word.
    static const unsigned int Compressed = 0x80000000u;
};

#endif
