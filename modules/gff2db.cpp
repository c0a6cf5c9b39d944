// gff2db: the regions of GFF3 features cut out of the nucleotide sequences
// they annotate (looked up by accession), reverse-complemented off the "+"
// strand, as a new database with ORF header lines holding the GFF positions
// and a .lookup naming each region seqid_ordinal_start_end. One GFF file per
// thread at a time; the keys follow the files' order and the features' order
// in their file (a first pass counts each file's features), so they are the
// same for every thread count.
#include "seqtools/GffLine.h"
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "MemoryMapped.h"
#include "Orf.h"
#include "Parameters.h"
#include "Util.h"

#include <climits>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// State shared by all threads. Within a pass each GFF file is handled by exactly one thread, and
// firstKey and lookupLines hold one slot per file, so neither needs a lock as long as a thread
// touches only the slots of its own file. The reference members point to objects of gff2db, which
// must outlive the run.
struct GffRun {
    DBReader<unsigned int> &sequences;
    DBWriter &regions;
    DBWriter &headers;
    const std::vector<std::string> &types;
    // Key of each file's first feature; the lookup lines of each file.
    std::vector<unsigned int> firstKey;
    // Stays empty during the counting pass; the writing pass appends to it in feature order.
    std::vector<std::string> lookupLines;
};

// The feature's bases, reverse-complemented unless the strand is "+"; bytes
// without a complement read ".".
void cutRegion(const char *sequence, const GffFeature &feature, std::string &region) {
    // GFF positions are 1-based and include both ends: start 3 and end 5 give offset 2 and length
    // 3. The caller must already have rejected a start of 0, an end before the start and a feature
    // reaching past the sequence, or the pointer and length here would leave the entry.
    const char *first = sequence + feature.start - 1;
    const size_t length = feature.end - feature.start + 1;
    if (feature.strand == "+") {
        region.assign(first, length);
    } else {
        region.resize(length);
        // Fills from the front while reading from the back, so region[0] is the complement of the
        // feature's last base. A strand column of "." also takes this branch.
        for (size_t i = 0; i < length; ++i) {
            region[i] =
                static_cast<char>(Orf::iupacReverseComplementTable[static_cast<unsigned char>(first[length - 1 - i])]);
        }
    }
    region.push_back('\n');
}

// Cuts every selected feature of one GFF file; counts[i] counts type i.
// Without write it only counts the features it would cut, quietly, and
// returns their number.
size_t extractFile(GffRun &run, const std::string &file, size_t fileNumber, std::vector<size_t> &counts,
                   unsigned int thread, bool write) {
    MemoryMapped gff(file, 0, MemoryMapped::HintSequential);
    if (!gff.isValid()) {
        Debug(Debug::ERROR) << "Could not open GFF file " << file << "\n";
        EXIT(EXIT_FAILURE);
    }
    const char *data = reinterpret_cast<const char *>(gff.getData());
    const size_t size = gff.mappedSize();
    GffFeature feature;
    std::string region;
    std::string lookupLine;
    char header[64];
    size_t ordinal = 0;
    size_t lineNumber = 0;
    // A NUL byte at the start of a line ends the input early, just as reaching the mapped size
    // does.
    for (size_t pos = 0; pos < size && data[pos] != '\0';) {
        const char *line = data + pos;
        const char *newline = static_cast<const char *>(memchr(line, '\n', size - pos));
        const size_t length = newline != nullptr ? static_cast<size_t>(newline - line) : size - pos;
        // Steps over the newline too. A last line without one leaves pos at size + 1, which still
        // ends the loop.
        pos += length + 1;
        ++lineNumber;
        if (length == 0 || line[0] == '#') {
            continue;
        }
        if (!GffLine::parse(line, length, feature)) {
            if (write) {
                Debug(Debug::WARNING) << "Not enough columns in GFF file\n";
            }
            continue;
        }
        // An empty type list lets every feature through. Otherwise the match is exact and
        // case-sensitive, and a type listed twice is counted under its first position only.
        if (!run.types.empty()) {
            size_t match = 0;
            while (match < run.types.size() && run.types[match] != feature.type) {
                ++match;
            }
            if (match == run.types.size()) {
                continue;
            }
            // Adds 1 when writing and 0 when counting, so the counting pass leaves the totals
            // untouched.
            counts[match] += write;
        }
        // Must come before any length is computed: the positions are unsigned, and an end below
        // the start would wrap around to a huge length.
        if (feature.start == 0 || feature.end < feature.start) {
            if (write) {
                Debug(Debug::WARNING) << "Invalid sequence length in line " << lineNumber << "\n";
            }
            continue;
        }
        // Resolved in two steps, accession to lookup entry and then its key to the sequence's
        // position in the database. Failing either step stops the whole run, unlike a malformed
        // line, which is only skipped.
        const size_t lookupId = run.sequences.getLookupIdByAccession(feature.seqid);
        if (lookupId == SIZE_MAX) {
            Debug(Debug::ERROR) << "GFF entry not found in database lookup: " << feature.seqid << "\n";
            EXIT(EXIT_FAILURE);
        }
        const unsigned int sourceKey = run.sequences.getLookupKey(lookupId);
        const size_t sourceId = run.sequences.getId(sourceKey);
        if (sourceId == UINT_MAX) {
            Debug(Debug::ERROR) << "GFF entry not found in sequence database: " << feature.seqid << "\n";
            EXIT(EXIT_FAILURE);
        }
        const size_t sequenceLength = run.sequences.getSeqLen(sourceId);
        if (!GffLine::inside(feature, sequenceLength)) {
            if (write) {
                Debug(Debug::WARNING) << "Feature in line " << lineNumber << " of " << file << " (" << feature.start
                                      << " to " << feature.end << ") lies outside " << feature.seqid << " of length "
                                      << sequenceLength << ", skipped\n";
            }
            continue;
        }
        // Every check that can skip a feature has to stand above this point. Both passes then
        // agree on the number of features, and the key ranges reserved from the first pass fit
        // what the second one writes.
        if (!write) {
            ++ordinal;
            continue;
        }
        const bool forward = feature.strand == "+";
        // Off the "+" strand the positions are swapped, so from > to marks a reversed region:
        // start 10 and end 30 become 30 and 10 in both the header and the lookup name.
        const size_t from = forward ? feature.start : feature.end;
        const size_t to = forward ? feature.end : feature.start;
        // If file 0 has 3 features, file 1 starts at key 3 and its second feature (ordinal 1) gets
        // key 4.
        const unsigned int key = run.firstKey[fileNumber] + static_cast<unsigned int>(ordinal);
        const size_t headerLength = Orf::writeOrfHeader(header, sourceKey, from, to, false, false);
        run.headers.writeData(header, headerLength, key, thread);
        // The last column is the file number, which is also the first column of the .source file.
        lookupLine = std::to_string(key) + "\t" + feature.seqid + "_" + std::to_string(ordinal) + "_" +
                     std::to_string(from) + "_" + std::to_string(to) + "\t" + std::to_string(fileNumber) + "\n";
        run.lookupLines[fileNumber] += lookupLine;
        cutRegion(run.sequences.getData(sourceId, static_cast<int>(thread)), feature, region);
        run.regions.writeData(region.data(), region.size(), key, thread);
        ++ordinal;
    }
    return ordinal;
}

void writeSource(const std::string &output, const std::vector<std::string> &files) {
    const std::string name = output + ".source";
    FILE *source = FileUtil::openAndDelete(name.c_str(), "w");
    for (size_t i = 0; i < files.size(); ++i) {
        if (fprintf(source, "%zu\t%s\n", i, FileUtil::baseName(files[i]).c_str()) < 0) {
            // Saved first, because the logging calls may change errno.
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot write to file " << name << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    // Buffered text may reach the disk only now, so a write error can first show up at closing.
    if (fclose(source) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

} // namespace

int gff2db(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    // The arguments are the GFF files, then the sequence database, then the output, so the last
    // two are taken off the back.
    std::vector<std::string> files = par.positionalArgs;
    const std::string output = files.back();
    files.pop_back();
    const std::string sequenceDb = files.back();
    files.pop_back();

    // The lookup is loaded by name because extractFile finds sequences by accession.
    SequencePieces::Reader sequences =
        SequencePieces::openReader(sequenceDb, sequenceDb + ".index", par.threads,
                                   DBReader<unsigned int>::LoadData | DBReader<unsigned int>::LoadLookupByName,
                                   DBReader<unsigned int>::OrderNatural);
    SequencePieces::Reader sequenceHeaders =
        SequencePieces::openReader(sequenceDb + "_h", sequenceDb + "_h.index", par.threads,
                                   DBReader<unsigned int>::LoadData, DBReader<unsigned int>::OrderNatural);
    const size_t mode = SequencePieces::writerMode(par.compressed);
    DBWriter regions(output.c_str(), (output + ".index").c_str(), par.threads, mode, Dbtype::Nucleotide);
    regions.open();
    DBWriter headers((output + "_h").c_str(), (output + "_h.index").c_str(), par.threads, mode, Dbtype::Generic);
    headers.open();
    writeSource(output, files);

    const std::vector<std::string> types = Util::split(par.gffType, ",");
    if (types.empty()) {
        Debug(Debug::WARNING) << "No feature types given. All features will be extracted\n";
    }
    if (files.size() < sequences->getSize()) {
        Debug(Debug::WARNING) << "Not enough GFF files are provided. Some results might be omitted\n";
    }

    std::vector<size_t> counts(types.size(), 0);
    GffRun run = {*sequences,
                  regions,
                  headers,
                  types,
                  std::vector<unsigned int>(files.size(), 0),
                  std::vector<std::string>(files.size())};
    // One slot per file, so the counting threads never write to the same element.
    std::vector<size_t> features(files.size(), 0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(par.threads)
    for (size_t f = 0; f < files.size(); ++f) {
        // Never incremented in this pass, but it needs its full size because extractFile still
        // indexes it.
        std::vector<size_t> unused(types.size(), 0);
        features[f] = extractFile(run, files[f], f, unused, SequencePieces::currentThread(), false);
    }
    size_t total = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        // Keys run from 0 to total - 1, so a total of exactly UINT_MAX still fits.
        if (total + features[f] > UINT_MAX) {
            Debug(Debug::ERROR) << "Too many features for 32-bit keys\n";
            EXIT(EXIT_FAILURE);
        }
        // A running sum: counts of 3, 0 and 2 give first keys 0, 3 and 3. It must be complete
        // before the writing pass starts.
        run.firstKey[f] = static_cast<unsigned int>(total);
        total += features[f];
    }
    Debug::Progress progress(files.size());
#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        // Each thread counts privately and adds its share to counts once, under the critical
        // section.
        std::vector<size_t> local(types.size(), 0);
#pragma omp for schedule(dynamic, 1)
        for (size_t f = 0; f < files.size(); ++f) {
            progress.updateProgress();
            extractFile(run, files[f], f, local, thread, true);
        }
#pragma omp critical
        for (size_t i = 0; i < types.size(); ++i) {
            counts[i] += local[i];
        }
    }
    // The lookup lines in key order.
    const std::string lookupName = output + ".lookup";
    const std::string lookupIndex = output + ".lookup.index";
    // One writer thread, fed file by file, keeps the lines in ascending key order whichever thread
    // produced them.
    DBWriter lookup(lookupName.c_str(), lookupIndex.c_str(), 1, DBWriter::ModePlain, Dbtype::Omit);
    lookup.open();
    for (const std::string &lines : run.lookupLines) {
        lookup.writeData(lines.data(), lines.size(), 0, 0, false, false);
    }
    lookup.close(true, true);
    // The .lookup is kept as plain text without an index; the index file can go only after the
    // writer has closed it.
    FileUtil::remove(lookupIndex.c_str());
    headers.close(true, true);
    regions.close(true, true);
    sequenceHeaders->close();
    sequences->close();

    if (!types.empty()) {
        Debug(Debug::INFO) << "Found these feature types and counts:\n";
        for (size_t i = 0; i < types.size(); ++i) {
            Debug(Debug::INFO) << " - " << types[i] << ": " << counts[i] << "\n";
        }
    } else {
        // The total comes from the counting pass and equals the number of regions written.
        Debug(Debug::INFO) << total << " features were extracted\n";
    }
    return EXIT_SUCCESS;
}
