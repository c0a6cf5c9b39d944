// convertalis: turns an alignment result database into text for people and
// other tools: a tab-separated hit table of chosen columns (optionally with a
// header line), a fixed 14-column layout, SAM or a self-contained HTML page;
// one flat file, or with --db-output one database entry per query.
#include "BaseMatrix.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "NucleotideMatrix.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "ResultEntry.h"
#include "SubstitutionMatrix.h"
#include "Util.h"
#include "result/AlignmentRows.h"
#include "result/ConvertRun.h"

#include <algorithm>

namespace {
// Decides whether the hits are amino-acid, translated or nucleotide ones and
// builds the matrix and gap costs of their scoring system. The kind is
// decided whenever letters are read; for letters read only to count
// identities, a nucleotide pair that nothing names is taken as nucleotide
// with each hit's spans checked (kindFromSpans) instead of refused.
void chooseScoring(ConvertRun &run, const Parameters &par, const IndexReader &targetReader, int &gapOpen,
                   int &gapExtend) {
    run.queryNucl = Dbtype::base(run.querySeqs->getDbtype()) == Dbtype::Nucleotide;
    run.targetNucl = Dbtype::base(run.targetSeqs->getDbtype()) == Dbtype::Nucleotide;
    bool nucleotide = false;
    run.translated = run.readLetters;
    if (!run.readLetters) {
        nucleotide = run.queryNucl && run.targetNucl;
        run.translated = false;
    } else if (!run.targetNucl) {
        run.translated = run.queryNucl;
    } else if (!run.queryNucl) {
        run.translated = true;
    } else if (targetReader.getDbtype() == Dbtype::Index) {
        IndexReader probe(run.targetPath, par.threads, IndexReader::SEQUENCE_DATA, 0, 2);
        nucleotide = Dbtype::base(probe.sequenceReader->getDbtype()) != 0;
        run.translated = !nucleotide;
    } else if (par.searchType == 0 && run.needSequences) {
        Debug(Debug::WARNING) << "It is unclear from the input if a translated or nucleotide search was performed\n "
                                 "Please provide the parameter --search-type 2 (translated) or 3 (nucleotide)\n";
        EXIT(EXIT_FAILURE);
    } else if (par.searchType == 0) {
        nucleotide = true;
        run.kindFromSpans = true;
    } else if (par.searchType == 2) {
        run.translated = true;
    } else {
        nucleotide = true;
    }
    if (nucleotide) {
        run.translated = false;
        NucleotideMatrix *matrix = new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f);
        run.complementCodes = matrix->complementCodes;
        run.matrix = matrix;
        gapOpen = par.gapOpen.values.nucleotides();
        gapExtend = par.gapExtend.values.nucleotides();
        // SAM's NM is an edit distance over the nucleotides SAM shows.
        run.codonColumns = run.countIdentities && par.searchType == 4 && run.formatMode != 1;
        if (run.codonColumns) {
            run.codonMatrix = new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
        }
    } else {
        run.matrix = new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
        gapOpen = par.gapOpen.values.aminoacids();
        gapExtend = par.gapExtend.values.aminoacids();
    }
}

// Whether the output shows an identity or a mismatch count.
bool showsIdentities(int formatMode, const std::vector<int> &columns) {
    if (formatMode != 0 || columns.empty()) {
        return true;
    }
    for (int c : columns) {
        if (c == FormatColumn::FIDENT || c == FormatColumn::PIDENT || c == FormatColumn::NIDENT ||
            c == FormatColumn::MISMATCH) {
            return true;
        }
    }
    return false;
}

// Fills the query of entry i; on a database shared with the targets the
// reader's per-thread buffer is copied before any target read replaces it.
void readQuery(const ConvertRun &run, ConvertScratch &scratch, unsigned int key, int thread, QueryView &q) {
    q.key = key;
    q.seq = nullptr;
    q.seqLen = 0;
    if (run.readLetters) {
        const bool own = run.queryProfile && run.countIdentities;
        q.seq = sequenceLetters(*run.querySeqs, *run.matrix, run.queryProfile, key, thread, scratch.queryConsensus,
                                q.seqLen, own ? &scratch.queryProfileSequence : nullptr);
        if (run.sameDatabase && !run.queryProfile) {
            scratch.querySeqCopy.assign(q.seq, q.seqLen);
            q.seq = scratch.querySeqCopy.c_str();
        }
        q.compared = own ? scratch.queryProfileSequence.c_str() : q.seq;
        q.comparedLen = own ? scratch.queryProfileSequence.size() : q.seqLen;
    }
    q.header = headerText(*run.queryHeaders, key, thread, q.headerLen);
    q.accession = Util::parseFastaHeader(q.header);
    if (run.sameDatabase && run.needFullHeaders) {
        scratch.queryHeaderCopy.assign(q.header, q.headerLen);
        q.header = scratch.queryHeaderCopy.c_str();
    }
}

[[noreturn]] void failMissingBacktrace(const ConvertRun &run) {
    quelmoFatal("Backtrace cigar is missing in the alignment result. Please recompute the alignment with the -a "
                "flag.\nCommand: quelmo align " +
                run.queryPath + " " + run.targetPath + " " + run.alignmentPath + " alnNew -a\n");
}

void convertEntry(const ConvertRun &run, ConvertScratch &scratch, DBReader<unsigned int> &alignments, size_t i,
                  int thread) {
    QueryView query;
    readQuery(run, scratch, alignments.getDbKey(i), thread, query);
    std::string &out = scratch.entry;
    if (run.formatMode == 3) {
        appendHtmlQueryOpening(query, out);
    }
    // Every line is read as a whole record, checked on the way (blank lines
    // and keys included); the entry itself must hold its NUL terminator.
    ResultEntry::requireNul(alignments, i);
    const char *data = alignments.getData(i, thread);
    const char *name = alignments.getDataFileName();
    const size_t queryLength = ResultEntry::lengthOf(*run.querySeqs, query.key);
    // A nucleotide query may be wrapped; an amino-acid side against a
    // nucleotide one may have a backtrace counted in nucleotides.
    const unsigned int forms =
        (run.queryNucl ? ResultEntry::WrappedQuery : ResultEntry::PlainRecords) |
        (run.queryNucl != run.targetNucl ? ResultEntry::NucleotideRuns : ResultEntry::PlainRecords);
    size_t written = 0;
    while (*data != '\0') {
        const unsigned int targetKey = Matcher::parseTargetKey(data, query.key, name);
        const Matcher::result_t r = ResultEntry::parseRecord(data, true, query.key, name, queryLength,
                                                             ResultEntry::lengthOf(*run.targetSeqs, targetKey), forms);
        if (run.needBacktrace && r.backtrace.empty()) {
            failMissingBacktrace(run);
        }
        // Letters only the counts need are read for hits that have a backtrace.
        const bool letters = run.needSequences || (run.countIdentities && !r.backtrace.empty());
        const TargetView target = readTarget(run, scratch, r.dbKey, thread, letters);
        const HitCounts counts = measureHit(run, query, target, r);
        switch (run.formatMode) {
        case 0:
            if (run.columns.empty()) {
                appendFixedLine(query, target, r, counts, false, out);
            } else {
                appendColumns(run, scratch, query, target, r, counts, out);
            }
            break;
        case 1:
            appendSamRecord(run, scratch, query, target, r, counts, written > 0, out);
            break;
        case 2:
            appendFixedLine(query, target, r, counts, true, out);
            break;
        case 3:
            appendHtmlHit(run, scratch, query, target, r, counts, out);
            break;
        default:
            Debug(Debug::ERROR) << "Not implemented yet";
            EXIT(EXIT_FAILURE);
        }
        ++written;
        while (*data != '\n' && *data != '\0') {
            ++data;
        }
        if (*data == '\n') {
            ++data;
        }
    }
    if (run.formatMode == 3) {
        appendHtmlQueryClosing(out);
    }
}
} // namespace

int convertalignments(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    ConvertRun run;
    run.queryPath = par.db1.path;
    run.targetPath = par.db2.path;
    run.alignmentPath = par.db3.path;
    run.sameDatabase = run.queryPath == run.targetPath;
    run.formatMode = par.formatMode;
    const bool headerLine = run.formatMode == 4;
    if (headerLine) {
        run.formatMode = 0;
    }
    run.columns = Parameters::getOutputFormat(run.formatMode, par.formatOutput, run.needSequences, run.needBacktrace,
                                              run.needFullHeaders, run.needLookup, run.needSource,
                                              run.needTaxonomyMapping, run.needTaxonomy);
    run.countIdentities = showsIdentities(run.formatMode, run.columns);
    run.readLetters = run.needSequences || run.countIdentities;

    const std::string taxonomyDb = PrefilteringIndexReader::dbPathWithoutIndex(run.targetPath);
    if (run.needTaxonomy) {
        run.taxonomy = NcbiTaxonomy::openTaxonomy(taxonomyDb);
    }
    if (run.needTaxonomy || run.needTaxonomyMapping) {
        run.taxonMapping = new MappingReader(taxonomyDb, true);
    }
    if (run.needLookup) {
        run.queryKeyToSet = readKeyToSet(run.queryPath + ".lookup");
        run.targetKeyToSet = readKeyToSet(run.targetPath + ".lookup");
    }
    if (run.needSource) {
        run.querySetToSource = readSetToSource(run.queryPath + ".source");
        run.targetSetToSource = readSetToSource(run.targetPath + ".source");
    }

    const int preload = par.dbLoadMode == 2 ? 0 : IndexReader::PRELOAD_INDEX | IndexReader::PRELOAD_DATA;
    // Letters read only for the counts are mapped, not preloaded: a result
    // without backtraces never touches them, one with them only its hits.
    const int seqPreload = run.needSequences ? preload : preload & ~IndexReader::PRELOAD_DATA;
    const int seqDataMode = run.readLetters ? DBReader<unsigned int>::LoadData : 0;
    IndexReader querySeqReader(run.queryPath, par.threads, IndexReader::SOURCE_SEQUENCE_DATA, seqPreload, seqDataMode);
    IndexReader queryHeaderReader(run.queryPath, par.threads, IndexReader::SOURCE_HEADER_DATA, preload,
                                  DBReader<unsigned int>::LoadData);
    IndexReader *targetSeqReader = &querySeqReader;
    IndexReader *targetHeaderReader = &queryHeaderReader;
    if (!run.sameDatabase) {
        targetSeqReader =
            new IndexReader(run.targetPath, par.threads, IndexReader::SOURCE_SEQUENCE_DATA, seqPreload, seqDataMode);
        targetHeaderReader = new IndexReader(run.targetPath, par.threads, IndexReader::SOURCE_HEADER_DATA, preload,
                                             DBReader<unsigned int>::LoadData);
    }
    run.querySeqs = querySeqReader.sequenceReader;
    run.queryHeaders = queryHeaderReader.sequenceReader;
    run.targetSeqs = targetSeqReader->sequenceReader;
    run.targetHeaders = targetHeaderReader->sequenceReader;

    int gapOpen = 0;
    int gapExtend = 0;
    chooseScoring(run, par, *targetSeqReader, gapOpen, gapExtend);
    if (run.readLetters) {
        run.queryProfile = Dbtype::base(run.querySeqs->getDbtype()) == Dbtype::Profile;
        run.targetProfile = Dbtype::base(run.targetSeqs->getDbtype()) == Dbtype::Profile;
    }
    if (run.needSequences) {
        run.evaluer = new EvalueComputation(run.targetSeqs->getAminoAcidDBSize(), run.matrix, gapOpen, gapExtend);
    }

    DBReader<unsigned int> alignments(run.alignmentPath.c_str(), par.db3.indexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    // Key order and one contiguous block per thread (joined in thread order): the
    // table lists the queries in key order, whatever the thread count or timing.
    alignments.open(DBReader<unsigned int>::OrderNatural);

    const unsigned int slots = ParallelEntries::orderedSlots(par.threads, alignments.getSize());
    const std::string &outPath = par.db4.path;
    const std::string outIndex = par.db4.indexPath;
    const bool dbOutput = par.dbOutput;
    DBWriter writer(outPath.c_str(), outIndex.c_str(), slots,
                    dbOutput ? (par.compressed == 1 ? DBWriter::ModeCompressed : DBWriter::ModePlain) : DBWriter::ModeFlat,
                    dbOutput ? Dbtype::Generic : Dbtype::Omit);
    writer.open();
    TranslateNucl translateNucl(static_cast<TranslateNucl::GenCode>(par.translationTable));
    run.translateNucl = &translateNucl;

    if (run.formatMode == 1) {
        writeSamHeader(run, alignments, writer);
    } else if (run.formatMode == 3) {
        writePagePrelude(writer);
    } else if (headerLine && !run.columns.empty()) {
        std::string header;
        for (const std::string &item : Util::split(par.formatOutput, ",")) {
            header.append(header.empty() ? "" : "\t").append(item);
        }
        header.push_back('\n');
        writer.writeData(header.data(), header.size(), 0, 0, false, false);
    }

    Debug::Progress progress(alignments.getSize());
    ParallelEntries::runOrdered(
        slots, alignments.getSize(), progress, [](unsigned int) { return ConvertScratch(); },
        [&](ConvertScratch &scratch, size_t i, unsigned int thread) {
            scratch.entry.clear();
            convertEntry(run, scratch, alignments, i, static_cast<int>(thread));
            writer.writeData(scratch.entry.data(), scratch.entry.size(), alignments.getDbKey(i), thread, dbOutput,
                             true);
        });

    if (run.formatMode == 3) {
        writePageClosing(writer);
    }
    writer.close(true, true);
    alignments.close();
    if (!run.sameDatabase) {
        delete targetSeqReader;
        delete targetHeaderReader;
    }
    delete run.evaluer;
    delete run.matrix;
    delete run.codonMatrix;
    delete run.taxonMapping;
    delete run.taxonomy;
    return EXIT_SUCCESS;
}
