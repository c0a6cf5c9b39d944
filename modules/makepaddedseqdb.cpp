// makepaddedseqdb: writes a sequence database in the form the GPU search maps
// without conversion. The entries are ordered by ascending length and renumbered
// 0..N-1 in that order; each entry holds one residue code per position (+32
// where masked), padded with the code 20 to a multiple of four bytes, with no
// line feed and no NUL. The index length keeps the usual "residues + 2" so that
// ordinary readers find the residue count; they read the entries back as letters.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Masker.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "Sequence.h"
#include "StagedSet.h"
#include "SubstitutionMatrix.h"
#include "Util.h"
#include "seqtools/SequencePieces.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr unsigned char PadCode = 20;
constexpr unsigned char MaskMark = 32;

// Bytes of the padded entry of one sequence: codes before masking, +32 where
// the mask decided, then pad codes up to the next multiple of four. Without a
// masker run (--mask 0) only lower-case letters can be marked, and only with
// --mask-lower-case 1: lower case is residues otherwise, as the GPU scores a
// marked position as X (SCOPe ships all in lower case).
void paddedEntry(const unsigned char *codes, const unsigned char *maskedCodes, const char *letters, unsigned int length,
                 unsigned char maskCode, bool maskLowerCase, std::string &out) {
    out.clear();
    for (unsigned int pos = 0; pos < length; ++pos) {
        const bool masked = maskedCodes != nullptr
                                ? maskedCodes[pos] == maskCode
                                : maskLowerCase && islower(static_cast<unsigned char>(letters[pos])) != 0;
        out.push_back(static_cast<char>(codes[pos] + (masked ? MaskMark : 0)));
    }
    while (out.size() % 4 != 0) {
        out.push_back(static_cast<char>(PadCode));
    }
}

// Output key i holds the input sequence at this local id of the input ordered by
// length descending (ties by key ascending): keys run from short to long.
size_t inputIdOf(size_t outKey, size_t count) {
    return count - 1 - outKey;
}

// The lookup of the output name, staged under outPath, from its staged headers.
void writeLookup(const std::string &outPath, const std::string &name, DBReader<unsigned int> &input) {
    const std::string headerPath = outPath + "_h";
    DBReader<unsigned int> headers(headerPath.c_str(), (headerPath + ".index").c_str(), 1,
                                   DBReader<unsigned int>::LoadData);
    headers.open(DBReader<unsigned int>::OrderNatural);
    const std::string lookupPath = name + ".lookup";
    FILE *file = FileUtil::openAndDelete((outPath + ".lookup").c_str(), "w");
    std::string line;
    const size_t count = input.getSize();
    for (size_t key = 0; key < count; ++key) {
        line.clear();
        const size_t headerId = headers.getId(static_cast<unsigned int>(key));
        const std::string accession =
            headerId < headers.getSize() ? Util::parseFastaHeader(headers.getData(headerId, 0)) : std::string();
        DBReader<unsigned int>::LookupEntry entry(static_cast<unsigned int>(key), accession,
                                                  input.getDbKey(inputIdOf(key, count)));
        DBReader<unsigned int>::lookupEntryToBuffer(line, entry);
        if (fwrite(line.data(), 1, line.size(), file) != line.size()) {
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot write to lookup file " << lookupPath << ": " << strerror(err) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    if (fclose(file) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Cannot close file " << lookupPath << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    headers.close();
}

} // namespace

int makepaddedseqdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    ModuleChecks::refuseOutputOverInputs(par.db2.path, {par.db1.path, par.db1.headerPath});

    DBReader<unsigned int> input(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                 DBReader<unsigned int>::LoadData);
    input.open(DBReader<unsigned int>::OrderByLength);
    DBReader<unsigned int> headers(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    headers.open(DBReader<unsigned int>::OrderNatural);

    // The amino-acid table gives the codes and the mask code for every input type.
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, par.scoreBias);
    const unsigned char maskCode = matrix.letterToCode[static_cast<unsigned char>('X')];

    const int inputType = input.getDbtype();
    // The sequences, their headers and the lookup are one output: built under
    // the staging name, they replace the older ones together, and an older
    // .source, which would describe other entries, goes.
    StagedSet output(par.db2.path, {"", "_h"}, {".index", ".dbtype", "_h.index", "_h.dbtype", ".lookup", ".source"});
    const std::string staged = output.staged();
    DBWriter writer(staged.c_str(), output.staged(".index").c_str(), par.threads, DBWriter::ModePlain,
                    DBReader<unsigned int>::setExtendedDbtype(inputType, DbtypeFlag::Padded));
    writer.setOutputName(par.db2.path);
    writer.open();
    DBWriter headerWriter(output.staged("_h").c_str(), output.staged("_h.index").c_str(), par.threads,
                          DBWriter::ModePlain, Dbtype::Generic);
    headerWriter.setOutputName(par.db2.path + "_h");
    headerWriter.open();

    const size_t count = input.getSize();
    size_t longest = 1;
    for (size_t id = 0; id < count; ++id) {
        longest = std::max(longest, input.getSeqLen(id));
    }
    Debug::Progress progress(count);

#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        const unsigned int threads = static_cast<unsigned int>(omp_get_num_threads());
        Masker masker(matrix);
        Sequence sequence(longest, Dbtype::base(inputType), &matrix, 0, false, false);
        std::string entry;
        entry.reserve(par.maxSeqLen);
        std::vector<unsigned char> codes;

        // Static contiguous blocks of output keys: concatenating the thread files
        // in thread order then keeps the data file in key order and 4-aligned.
        const size_t base = count / threads;
        const size_t rest = count % threads;
        const size_t first = thread < rest ? thread * (base + 1) : thread * base + rest;
        const size_t last = first + base + (thread < rest ? 1 : 0);
        for (size_t key = first; key < last; ++key) {
            const size_t id = inputIdOf(key, count);
            const unsigned int inputKey = input.getDbKey(id);
            size_t length = 0;
            const char *data = input.getCheckedSequence(id, static_cast<int>(thread), length);
            sequence.mapSequence(id, inputKey, data, static_cast<unsigned int>(length));
            const unsigned int residues = static_cast<unsigned int>(sequence.length);
            const unsigned char *masked = nullptr;
            if (par.mask != 0) {
                codes.assign(sequence.codes, sequence.codes + residues);
                masker.maskSequence(sequence, true, par.maskProb, par.maskLowerCase != 0, par.maskNRepeat);
                masked = sequence.codes;
                paddedEntry(codes.data(), masked, data, residues, maskCode, false, entry);
            } else {
                paddedEntry(sequence.codes, nullptr, data, residues, maskCode, par.maskLowerCase != 0, entry);
            }

            writer.writeData(entry.data(), entry.size(), inputKey, thread, false, false);
            const size_t start = writer.getStart(thread);
            if (start % 4 != 0) {
                Debug(Debug::ERROR) << "Misalligned entry\n";
                EXIT(EXIT_FAILURE);
            }
            writer.writeIndexEntry(static_cast<unsigned int>(key), start, residues + 2, thread);

            const size_t headerId = headers.getId(inputKey);
            if (headerId >= headers.getSize()) {
                Debug(Debug::ERROR) << "Invalid database read for id=" << headerId
                                    << ", database index=" << par.db1.headerIndexPath << "\n";
                Debug(Debug::ERROR) << "getEntryLen: local id (" << headerId << ") >= db size (" << headers.getSize()
                                    << ")\n";
                EXIT(EXIT_FAILURE);
            }
            headerWriter.writeData(headers.getData(headerId, static_cast<int>(thread)), headers.getEntryLen(headerId),
                                   static_cast<unsigned int>(key), thread, false, true);
            progress.updateProgress();
        }
    }
    writer.close(true, false);
    headerWriter.close(true, false);

    if (par.writeLookup != 0) {
        writeLookup(staged, par.db2.path, input);
    }
    output.place();
    headers.close();
    input.close();
    return EXIT_SUCCESS;
}
