// extractorfs: the open reading frames of every contig of a nucleotide
// database, on the chosen frames of both strands, as entries of their own
// (nucleotides or translated), each with an ORF header line that places it on
// the contig's forward strand. Thread t takes one contiguous block of
// contigs, so all ORFs of a contig are written together; the output is then
// renumbered 0..n-1 in contig order. Translated searches start here.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Orf.h"
#include "Parameters.h"
#include "StagedSet.h"
#include "TranslateNucl.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Contig-start and contig-end modes: 0 keeps only ORFs that run into the
// contig edge, 1 only complete ones, 2 both.
bool keepByEdge(int mode, bool incomplete) {
    return !((mode == 0 && !incomplete) || (mode == 1 && incomplete));
}

} // namespace

int extractorfs(int argc, const char **argv, const Command &command) {
    SequencePieces::Reader input =
        SequencePieces::parseAndOpenInput(argc, argv, command, DBReader<unsigned int>::OrderNatural);
    Parameters &par = Parameters::getInstance();
    // No ORF is both shorter than the minimum and longer than the maximum.
    if (par.minLength > par.maxLength) {
        Debug(Debug::ERROR) << "--min-length " << par.minLength << " is above --max-length " << par.maxLength
                            << ": no ORF could be reported\n";
        EXIT(EXIT_FAILURE);
    }
    DBReader<unsigned int> &reader = *input;
    // Only required to exist: ORF headers do not depend on the contig headers.
    SequencePieces::Reader headers =
        SequencePieces::openReader(par.db1.headerPath, par.db1.headerIndexPath, par.threads,
                                   DBReader<unsigned int>::LoadData, DBReader<unsigned int>::OrderNatural);

    const unsigned int threads = static_cast<unsigned int>(std::max(1, par.threads));
    const int outputType = par.translate ? Dbtype::Aminoacid : Dbtype::Nucleotide;
    // Built under the staging names and renumbered there: the ORFs, their
    // headers and companions replace an older output as one set.
    std::unique_ptr<StagedSet> output = SequencePieces::stageOutput(par.db2.path);
    DBWriter sequences(output->staged().c_str(), output->staged(".index").c_str(), threads,
                       SequencePieces::writerMode(par.compressed), outputType);
    sequences.setOutputName(par.db2.path);
    sequences.open();
    DBWriter orfHeaders(output->staged("_h").c_str(), output->staged("_h.index").c_str(), threads, DBWriter::ModePlain,
                        Dbtype::Generic);
    orfHeaders.setOutputName(par.db2.headerPath);
    orfHeaders.open();

    if (par.orfStartMode == 1 && (par.contigStartMode == 0 || par.contigStartMode == 1)) {
        Debug(Debug::ERROR)
            << "Parameter combination is illegal, orf-start-mode 1 can only go with contig-start-mode 2\n";
        EXIT(EXIT_FAILURE);
    }
    const unsigned int forwardFrames = SequencePieces::parseFrameSet(par.forwardFrames);
    const unsigned int reverseFrames = SequencePieces::parseFrameSet(par.reverseFrames);

    Debug::Progress progress(reader.getSize());
    const TranslateNucl translateNucl(static_cast<TranslateNucl::GenCode>(par.translationTable));
    std::atomic<unsigned int> shortSequences(0);
    const size_t maxResidues = par.maxSeqLen;

#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        size_t start = 0;
        size_t count = 0;
        SequencePieces::threadBlock(reader, thread, threads, &start, &count);

        Orf orf(static_cast<unsigned int>(par.translationTable), par.useAllTableStarts);
        std::vector<Orf::SequenceLocation> locations;
        locations.reserve(1000);
        std::vector<char> protein(maxResidues + 4);
        char header[64];
        unsigned int tooShort = 0;

        for (size_t id = start; id < start + count; ++id) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            const char *contig = reader.getData(id, static_cast<int>(thread));
            const size_t length = reader.getSeqLen(id);
            if (!orf.setSequence(contig, length)) {
                ++tooShort;
                continue;
            }
            locations.clear();
            orf.findAll(locations, static_cast<size_t>(par.minLength), static_cast<size_t>(par.maxLength),
                        static_cast<size_t>(par.maxGaps), forwardFrames, reverseFrames,
                        static_cast<unsigned int>(par.orfStartMode));
            for (const Orf::SequenceLocation &location : locations) {
                if (!keepByEdge(par.contigStartMode, location.hasIncompleteStart) ||
                    !keepByEdge(par.contigEndMode, location.hasIncompleteEnd)) {
                    continue;
                }
                const std::pair<const char *, size_t> bases = orf.getSequence(location);
                size_t from = location.from;
                size_t to = location.to;
                if (location.strand == Orf::STRAND_MINUS) {
                    from = length - 1 - from;
                    to = length - 1 - to;
                }
                if (par.translate) {
                    const size_t taken = std::min(bases.second, 3 * maxResidues);
                    const size_t residues =
                        SequencePieces::translateCodons(translateNucl, bases.first, taken, protein.data());
                    protein[residues] = '\n';
                    sequences.writeData(protein.data(), residues + 1, key, thread);
                } else {
                    SequencePieces::writeLine(sequences, bases.first, bases.second, key, thread);
                }
                const size_t headerLength =
                    Orf::writeOrfHeader(header, key, from, to, location.hasIncompleteStart, location.hasIncompleteEnd);
                orfHeaders.writeData(header, headerLength, key, thread);
            }
        }
        shortSequences.fetch_add(tooShort);
    }
    orfHeaders.close(true, true);
    sequences.close(true, true);
    headers->close();
    reader.close();

    const unsigned int skipped = shortSequences.load();
    if (skipped == 1) {
        Debug(Debug::WARNING) << "1 input sequence was shorter than 3 nucleotides\n";
    } else if (skipped > 1) {
        Debug(Debug::WARNING) << skipped << " input sequences were shorter than 3 nucleotides\n";
    }

    SequencePieces::placeRenumbered(*output, par.db1.path, par.createLookup ? par.db1.path : "");
    return EXIT_SUCCESS;
}
