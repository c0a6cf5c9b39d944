// The sequence type guess of createdb and its read-ahead on FASTA/FASTQ files.
#include "SequenceTypeGuess.h"

#include <sys/stat.h>

#include <cctype>
#include <memory>

#include "Dbtype.h"
#include "FileUtil.h"
#include "KSeqWrapper.h"

// Guesses a sequence type from residue letters. Records from all files, in order, feed one shared
// guess through add, and reading stops once it is decided. A single failing record settles on
// amino acid for good.
void SequenceTypeGuess::add(const char *residues, size_t length) {
    if (sampled >= SAMPLE || length == 0) {
        return;
    }
    sampled++;
    size_t count = 0;
    for (size_t i = 0; i < length; i++) {
        switch (toupper(static_cast<unsigned char>(residues[i]))) {
        case 'A':
        case 'C':
        case 'G':
        case 'T':
        case 'U':
        case 'N':
            count++;
            break;
        default:
            break;
        }
    }
    float ratio = static_cast<float>(count) / static_cast<float>(length);
    // The comparison is strict: 9 matching letters of 10 make the record amino acid, 10 of 11 do
    // not.
    if (!(static_cast<double>(ratio) > 0.9)) {
        allNucleotide = false;
    }
}

int SequenceTypeGuess::type() const {
    return (sampled > 0 && allNucleotide) ? Dbtype::Nucleotide : Dbtype::Aminoacid;
}

int guessFastaFilesType(const std::vector<std::string> &files) {
    for (const std::string &file : files) {
        struct stat info;
        // All files are checked before the first is opened, so a -1 leaves every input unread.
        if (file == "stdin" || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            FileUtil::fileExists((file + ".dbtype").c_str())) {
            return -1;
        }
    }
    SequenceTypeGuess guess;
    for (const std::string &file : files) {
        std::unique_ptr<KSeqWrapper> reader(KSeqFactory(file.c_str()));
        while (!guess.decided() && reader->ReadEntry()) {
            guess.add(reader->entry.sequence.s, reader->entry.sequence.l);
        }
        if (guess.decided()) {
            break;
        }
    }
    return guess.type();
}
