// splitsequence: sequences longer than --max-seq-len cut into overlapping
// pieces, each an entry with an ORF header line that places it on its source
// (or on the contig named by the source's own ORF header, so frames split
// here still map back onto their contig). By default the pieces are index
// lines into the input's data, which the output links to; compressed inputs
// are copied, since an index line cannot point into a compressed entry.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Orf.h"
#include "Parameters.h"
#include "StagedSet.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PieceHeader {
    unsigned int key;
    size_t base;
    bool reverse;
};

// Where the source lies: on its contig when its header is an ORF header line
// (a reverse one counts down from its start), else on itself.
PieceHeader placeSource(const char *header, unsigned int key) {
    const Orf::SequenceLocation location = Orf::parseOrfHeader(header);
    if (location.id == UINT_MAX) {
        return PieceHeader{key, 0, false};
    }
    return PieceHeader{location.id, location.from, location.strand == Orf::STRAND_MINUS};
}

// The ORF header of the piece of `length` residues at `pos`, covering exactly
// its residues.
size_t pieceHeader(char *buffer, const PieceHeader &source, size_t pos, size_t length) {
    if (source.reverse) {
        const size_t from = source.base >= pos ? source.base - pos : 0;
        const size_t to = from >= length - 1 ? from - (length - 1) : 0;
        return Orf::writeOrfHeader(buffer, source.key, from, to, false, false);
    }
    const size_t from = source.base + pos;
    return Orf::writeOrfHeader(buffer, source.key, from, from + length - 1, false, false);
}

} // namespace

int splitsequence(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.maxSeqLen = 10000;
    par.sequenceOverlap = 300;
    par.parseParameters(argc, argv, command, true, 0, 0);
    if (par.sequenceOverlap < 0 || static_cast<size_t>(par.sequenceOverlap) >= par.maxSeqLen) {
        Debug(Debug::ERROR) << "--sequence-overlap (" << par.sequenceOverlap
                            << ") must be at least 0 and smaller than --max-seq-len (" << par.maxSeqLen << ")\n";
        EXIT(EXIT_FAILURE);
    }
    const size_t maxLength = par.maxSeqLen;
    const size_t step = maxLength - static_cast<size_t>(par.sequenceOverlap);

    const int inputType = FileUtil::parseDbType(par.db1.path.c_str());
    bool link = par.sequenceSplitMode == 1;
    if (link && DBReader<unsigned int>::isCompressed(inputType)) {
        Debug(Debug::WARNING) << "Input " << par.db1.path
                              << " is compressed: its pieces are copied instead of linked\n";
        link = false;
    }
    SequencePieces::Reader input =
        SequencePieces::openReader(par.db1.path, par.db1.indexPath, par.threads,
                                   link ? DBReader<unsigned int>::LoadIndexOnly : DBReader<unsigned int>::LoadData,
                                   DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> &reader = *input;

    bool anyLonger = false;
    for (size_t id = 0; id < reader.getSize() && !anyLonger; ++id) {
        anyLonger = reader.getSeqLen(id) > maxLength;
    }
    if (!anyLonger) {
        reader.close();
        DBReader<unsigned int>::softlinkDb(par.db1.path, par.db2.path, DBFiles::Everything);
        return EXIT_SUCCESS;
    }

    // Pieces are counted in residues and cut in bytes: a profile position is
    // 25 bytes, so its pieces would not be profile entries.
    if (Dbtype::base(reader.getDbtype()) == Dbtype::Profile) {
        Debug(Debug::ERROR) << "splitsequence cuts amino-acid and nucleotide sequences; " << par.db1.path
                            << " is a profile database\n";
        EXIT(EXIT_FAILURE);
    }
    SequencePieces::Reader headers =
        SequencePieces::openReader(par.db1.headerPath, par.db1.headerIndexPath, par.threads,
                                   DBReader<unsigned int>::LoadData, DBReader<unsigned int>::OrderNatural);
    if (link && par.compressed) {
        Debug(Debug::WARNING)
            << "Soft-link splitting cannot be combined with compression: the output is uncompressed\n";
        par.compressed = 0;
    }
    const unsigned int threads = static_cast<unsigned int>(std::max(1, par.threads));
    // Built under the staging names, linked and renumbered there: the pieces,
    // their headers and companions replace an older output (whose data may
    // be a link of link mode) as one set.
    std::unique_ptr<StagedSet> output = SequencePieces::stageOutput(par.db2.path);
    const std::string staged = output->staged();
    DBWriter sequences(staged.c_str(), output->staged(".index").c_str(), threads,
                       SequencePieces::writerMode(par.compressed), reader.getDbtype());
    sequences.setOutputName(par.db2.path);
    sequences.open();
    DBWriter pieceHeaders(output->staged("_h").c_str(), output->staged("_h.index").c_str(), threads,
                          DBWriter::ModePlain, Dbtype::Generic);
    pieceHeaders.setOutputName(par.db2.headerPath);
    pieceHeaders.open();
    Debug::Progress progress(reader.getSize());

#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        size_t start = 0;
        size_t count = 0;
        SequencePieces::threadBlock(reader, thread, threads, &start, &count);
        char header[64];
        for (size_t id = start; id < start + count; ++id) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            const size_t headerId = headers->getId(key);
            if (headerId == UINT_MAX) {
                Debug(Debug::ERROR) << "Entry " << key << " has no header in " << par.db1.headerPath << "\n";
                EXIT(EXIT_FAILURE);
            }
            const char *sourceHeader = headers->getData(headerId, static_cast<int>(thread));
            const size_t sourceHeaderLength = headers->getEntryLen(headerId);
            const PieceHeader source = placeSource(sourceHeader, key);
            const char *residues = link ? nullptr : reader.getData(id, static_cast<int>(thread));
            const size_t length = reader.getSeqLen(id);
            // An integer ceiling: a float quotient drops the last piece of
            // sequences of more than 2^24 residues.
            const size_t pieces = (length + step - 1) / step;
            for (size_t j = 0; j < pieces; ++j) {
                const size_t pos = j * step;
                const size_t pieceLength = std::min(length - pos, maxLength);
                if (link) {
                    sequences.writeIndexEntry(key, reader.getOffset(id) + pos, pieceLength + 2, thread);
                } else {
                    SequencePieces::writeLine(sequences, residues + pos, pieceLength, key, thread);
                }
                if (par.headersSplitMode == 1) {
                    pieceHeaders.writeData(sourceHeader, sourceHeaderLength > 0 ? sourceHeaderLength - 1 : 0, key,
                                           thread);
                } else {
                    const size_t headerLength = pieceHeader(header, source, pos, pieceLength);
                    pieceHeaders.writeData(header, headerLength, key, thread);
                }
            }
        }
    }
    pieceHeaders.close(true, true);
    sequences.close(true, true);
    headers->close();
    reader.close();

    if (link) {
        // The writer left an empty data file; the input's file(s) take its place.
        const std::vector<std::string> inputFiles = FileUtil::findDatafiles(par.db1.path.c_str());
        if (!inputFiles.empty() && inputFiles[0] != par.db1.path) {
            FileUtil::remove(staged.c_str());
        }
        DBReader<unsigned int>::softlinkDb(par.db1.path, staged, DBFiles::DataFiles);
    }
    SequencePieces::placeRenumbered(*output, par.db1.path, par.createLookup ? par.db1.path : "");
    return EXIT_SUCCESS;
}
