// extractframes: whole reading frames of every nucleotide sequence, up to
// three per strand, as entries of their own (nucleotides or translated), each
// with an ORF header line giving the frame's first and last base on the
// forward strand. The fast alternative to ORF extraction in translated
// searches, and the source of reverse strands in nucleotide searches.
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
#include <memory>
#include <vector>

namespace {

struct FrameOutput {
    DBWriter &sequences;
    DBWriter &headers;
    const TranslateNucl &code;
    bool translate;
};

// Writes frame `offset` of one strand of L residues; positions are mapped back to the forward strand for the reverse
// one. An untranslated frame without residues (L <= offset) is not written.
void writeFrame(FrameOutput &out, unsigned int key, const char *strand, size_t length, size_t offset, bool reverse,
                std::vector<char> &protein, unsigned int thread) {
    if (length <= offset) {
        return;
    }
    size_t span = length - offset;
    if (out.translate) {
        span -= span % 3;
        if (span < 3) {
            return;
        }
        if (protein.size() < span / 3 + 2) {
            protein.resize(span + span / 2 + 1);
        }
        const size_t residues = SequencePieces::translateCodons(out.code, strand + offset, span, protein.data());
        protein[residues] = '\n';
        out.sequences.writeData(protein.data(), residues + 1, key, thread);
    } else {
        SequencePieces::writeLine(out.sequences, strand + offset, span, key, thread);
    }
    const size_t from = reverse ? length - 1 - offset : offset;
    const size_t to = reverse ? length - offset - span : offset + span - 1;
    char header[64];
    const size_t headerLength = Orf::writeOrfHeader(header, key, from, to, false, false);
    out.headers.writeData(header, headerLength, key, thread);
}

} // namespace

int extractframes(int argc, const char **argv, const Command &command) {
    SequencePieces::Reader input =
        SequencePieces::parseAndOpenInput(argc, argv, command, DBReader<unsigned int>::OrderNatural);
    Parameters &par = Parameters::getInstance();
    DBReader<unsigned int> &reader = *input;

    const unsigned int threads = static_cast<unsigned int>(std::max(1, par.threads));
    const int outputType = par.translate ? Dbtype::Aminoacid : reader.getDbtype();
    // Built under the staging names and renumbered there: the frames, their
    // headers and companions replace an older output as one set.
    std::unique_ptr<StagedSet> output = SequencePieces::stageOutput(par.db2.path);
    DBWriter sequences(output->staged().c_str(), output->staged(".index").c_str(), threads,
                       SequencePieces::writerMode(par.compressed), outputType);
    sequences.setOutputName(par.db2.path);
    sequences.open();
    DBWriter headers(output->staged("_h").c_str(), output->staged("_h.index").c_str(), threads, DBWriter::ModePlain,
                     Dbtype::Generic);
    headers.setOutputName(par.db2.headerPath);
    headers.open();

    const unsigned int forwardFrames = SequencePieces::parseFrameSet(par.forwardFrames);
    const unsigned int reverseFrames = SequencePieces::parseFrameSet(par.reverseFrames);
    const TranslateNucl translateNucl(static_cast<TranslateNucl::GenCode>(par.translationTable));
    Debug::Progress progress(reader.getSize());
    const unsigned int frameBits[3] = {Orf::FRAME_1, Orf::FRAME_2, Orf::FRAME_3};

#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        size_t start = 0;
        size_t count = 0;
        SequencePieces::threadBlock(reader, thread, threads, &start, &count);
        FrameOutput out = {sequences, headers, translateNucl, par.translate != 0};
        std::vector<char> reverse(32000);
        std::vector<char> protein(par.maxSeqLen + 4);

        for (size_t id = start; id < start + count; ++id) {
            const unsigned int key = reader.getDbKey(id);
            const char *sequence = reader.getData(id, static_cast<int>(thread));
            const size_t length = reader.getSeqLen(id);
            for (int f = 0; f < 3; ++f) {
                if (forwardFrames & frameBits[f]) {
                    writeFrame(out, key, sequence, length, static_cast<size_t>(f), false, protein, thread);
                }
            }
            if (reverseFrames != 0) {
                if (reverse.size() < length) {
                    reverse.resize(length);
                }
                SequencePieces::reverseComplement(sequence, length, reverse.data());
                for (int f = 0; f < 3; ++f) {
                    if (reverseFrames & frameBits[f]) {
                        writeFrame(out, key, reverse.data(), length, static_cast<size_t>(f), true, protein, thread);
                    }
                }
            }
            progress.updateProgress();
        }
    }
    headers.close(true, true);
    sequences.close(true, true);
    reader.close();

    SequencePieces::placeRenumbered(*output, par.db1.path, par.createLookup ? par.db1.path : "");
    return EXIT_SUCCESS;
}
