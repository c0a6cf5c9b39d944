// offsetalignment: maps alignment results of sequence pieces (ORFs, frames,
// fragments) back onto the sequences they were cut from. Positions become
// nucleotide positions on the contigs, target piece keys become contig keys,
// the pieces' spans go into the ORF columns, and for a nucleotide query the
// hits of all pieces of one contig are gathered into one entry, sorted or
// chained.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "LinsearchIndexReader.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "PrefilteringIndexReader.h"
#include "ResultEntry.h"
#include "Timer.h"
#include "Util.h"
#include "result/HitCounts.h"
#include "result/OrfOffsets.h"
#include "result/PieceJoin.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"

#include <algorithm>
#include <memory>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// The database's type; for a precomputed index the type of its source sequences.
int sourceType(const std::string &path) {
    int type = FileUtil::parseDbType(path.c_str());
    if (Dbtype::base(type) == Dbtype::Index) {
        DBReader<unsigned int> index(path.c_str(), (path + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        index.open(DBReader<unsigned int>::OrderNatural);
        type = PrefilteringIndexReader::getMetadata(&index).srcSeqType;
        index.close();
    }
    return type;
}

// A linear-search index as target: the hits of linsearch, whose ungapped step
// scores without gaps and whose gapped step aligned the target's pieces
// against the query; which of the two finds a pair depends on the cuts.
bool linearSearchTarget(const std::string &path) {
    const std::string suffix = LinsearchIndexReader::indexName("");
    return Dbtype::base(FileUtil::parseDbType(path.c_str())) == Dbtype::Index && path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool refuseMissingType(int type) {
    if (type == -1) {
        Debug(Debug::ERROR) << "Please recreate your database or add a .dbtype file to your sequence/profile "
                               "database.\n";
        return true;
    }
    return false;
}

PieceSearchKind searchKind(const Parameters &par, bool queryNucl, IndexReader *targetLengths) {
    PieceSearchKind kind;
    if (targetLengths == nullptr) {
        return kind;
    }
    if (targetLengths->sequenceReader->getDbtype() == Dbtype::Index || targetLengths->getDbtype() == Dbtype::Index) {
        IndexReader probe(par.db3.path, 1, IndexReader::SEQUENCE_DATA, 0, 0);
        const int stored = Dbtype::base(probe.sequenceReader->getDbtype());
        kind.translated = stored == Dbtype::Aminoacid;
        kind.translatedAln = par.searchType == 4;
        kind.nucleotide = queryNucl && stored == Dbtype::Nucleotide;
    } else if (par.searchType == 2) {
        kind.translated = true;
    } else if (par.searchType == 4) {
        kind.translated = true;
        kind.translatedAln = true;
    } else if (par.searchType == 0 && queryNucl) {
        Debug(Debug::WARNING) << "Assume that nucleotide search was performed\n";
        Debug(Debug::WARNING) << "If this is not correct than please provide the parameter --search-type 2 "
                                 "(translated) or 3 (nucleotide)\n";
        kind.nucleotide = true;
    } else {
        kind.nucleotide = queryNucl;
    }
    return kind;
}

// Query pieces grouped by contig: the pieces of contig c are
// pieces[offsets[c] .. offsets[c + 1]), in ascending piece key order (a
// counting sort over the contig keys).
struct ContigPieces {
    std::vector<unsigned int> offsets;
    std::vector<unsigned int> pieces;
};

ContigPieces groupPiecesByContig(DBReader<unsigned int> &pieceHeaders, unsigned int lastPieceKey,
                                 unsigned int lastContigKey, unsigned int threads) {
    Debug(Debug::INFO) << "Computing ORF lookup\n";
    std::vector<unsigned int> contigOf(static_cast<size_t>(lastPieceKey) + 1, UINT32_MAX);
#pragma omp parallel for schedule(dynamic, 10) num_threads(threads)
    for (size_t k = 0; k <= lastPieceKey; ++k) {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        const char *header = pieceHeaders.getDataByDBKey(static_cast<unsigned int>(k), thread);
        if (header != nullptr) {
            const Orf::SequenceLocation loc = Orf::parseOrfHeader(header);
            contigOf[k] = loc.id == UINT32_MAX ? static_cast<unsigned int>(k) : loc.id;
        }
    }
    Debug(Debug::INFO) << "Computing contig offsets\n";
    ContigPieces g;
    g.offsets.assign(static_cast<size_t>(lastContigKey) + 2, 0);
    for (size_t k = 0; k < contigOf.size(); ++k) {
        const unsigned int c = contigOf[k];
        if (c == UINT32_MAX) {
            continue;
        }
        if (c > lastContigKey) {
            Debug(Debug::ERROR) << "Piece " << k << " belongs to sequence " << c
                                << ", which the query database does not hold.\n";
            EXIT(EXIT_FAILURE);
        }
        g.offsets[c + 1]++;
    }
    for (size_t c = 1; c < g.offsets.size(); ++c) {
        g.offsets[c] += g.offsets[c - 1];
    }
    Debug(Debug::INFO) << "Computing contig lookup\n";
    g.pieces.resize(g.offsets.back());
    std::vector<unsigned int> next(g.offsets.begin(), g.offsets.end() - 1);
    for (size_t k = 0; k < contigOf.size(); ++k) {
        if (contigOf[k] != UINT32_MAX) {
            g.pieces[next[contigOf[k]]++] = static_cast<unsigned int>(k);
        }
    }
    return g;
}

// paths: whether the lines carry the backtraces the hits hold.
void writeHits(std::vector<Matcher::result_t> &hits, const PieceSearchKind &kind, bool paths, unsigned int key,
               unsigned int thread, std::string &line, std::string &text, DBWriter &writer) {
    text.clear();
    for (Matcher::result_t &r : hits) {
        if (!paths) {
            r.backtrace.clear();
        }
        if (kind.translatedAln && !kind.nucleotide && !r.backtrace.empty()) {
            std::string nucleotides;
            appendTripledCigar(nucleotides, r.backtrace);
            r.backtrace.swap(nucleotides);
        }
        line.resize(256 + r.backtrace.size());
        const size_t n = Matcher::resultToBuffer(&line[0], r, !r.backtrace.empty(), false, true);
        text.append(line.data(), n);
    }
    writer.writeData(text.data(), text.size(), key, thread);
    hits.clear();
}

// Whether the search cut any sequence into pieces: a target database of more
// entries than its source, or a query piece shorter than its contig.
bool anyPieces(DBReader<unsigned int> &targetPieceLengths, DBReader<unsigned int> *targetContigs,
               const ContigPieces &contigs, DBReader<unsigned int> &queryPieceLengths,
               DBReader<unsigned int> &queryContigs) {
    if (targetContigs != nullptr && targetPieceLengths.getSize() > targetContigs->getSize()) {
        return true;
    }
    for (size_t c = 0; c + 1 < contigs.offsets.size(); ++c) {
        const size_t id = queryContigs.getId(static_cast<unsigned int>(c));
        for (size_t p = contigs.offsets[c]; p < contigs.offsets[c + 1] && id != UINT_MAX; ++p) {
            const size_t piece = queryPieceLengths.getId(contigs.pieces[p]);
            if (piece != UINT_MAX && queryPieceLengths.getSeqLen(piece) < queryContigs.getSeqLen(id)) {
                return true;
            }
        }
    }
    return false;
}

// The scoring and thresholds the search aligned with, for the hits to be
// aligned again over whole sequences. The gapped statistics are fitted when
// the first hit is aligned anew.
struct JoinScoring {
    NucleotideMatrix matrix;
    NucleotideMatrix ungappedMatrix;
    EvalueComputation ungappedEvaluer;
    JoinSettings settings{};
    JoinScoring(const Parameters &par, size_t targetResidues)
        : matrix(par.subMat.values.nucleotides().c_str(), 1.0f, par.scoreBias),
          ungappedMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f),
          ungappedEvaluer(targetResidues, &ungappedMatrix) {
        settings.gapped = par.alignmentMode != 4;
        settings.matrix = &matrix;
        settings.evaluer = JoinEvaluer(targetResidues, &matrix, par.gapOpen.values.nucleotides(),
                                       par.gapExtend.values.nucleotides());
        settings.ungappedMatrix = &ungappedMatrix;
        settings.ungappedEvaluer = &ungappedEvaluer;
        settings.gapOpen = par.gapOpen.values.nucleotides();
        settings.gapExtend = par.gapExtend.values.nucleotides();
        settings.zdrop = par.zdrop;
        settings.seqIdMode = par.seqIdMode;
        settings.evalThr = par.evalThr;
        settings.seqIdThr = par.minSeqId;
        settings.alnLenThr = par.minAlnLen;
        settings.covMode = par.covMode;
        settings.covThr = par.covThr;
    }
};

// The contig's hits as alignments of the whole sequences (see PieceJoin.h).
struct ContigJoin {
    PieceJoiner *joiner;
    bool realign; // false: no pieces, the hits are only held to coverage and length
    DBReader<unsigned int> *queryContigs;
    DBReader<unsigned int> *targetContigs;
    unsigned int contig;
    const std::vector<char> *joinable;
};

void finishEntry(std::vector<Matcher::result_t> &hits, std::vector<Matcher::result_t> &chained, bool chain,
                 unsigned int qLen, DBReader<unsigned int> *targetLengths, const ContigJoin *join = nullptr,
                 int thread = 0) {
    updateLengths(hits, qLen, targetLengths);
    if (join != nullptr) {
        if (join->realign) {
            const char *query = join->queryContigs->getData(join->queryContigs->getId(join->contig), thread);
            join->joiner->join(hits, *join->joinable, query, qLen, *join->targetContigs, thread);
        } else {
            join->joiner->keepCovered(hits, *join->joinable);
        }
    }
    if (chain) {
        chainAlignmentHits(hits, chained);
        hits.swap(chained);
        chained.clear();
    } else {
        std::stable_sort(hits.begin(), hits.end(), Matcher::compareHits);
    }
}
} // namespace

int offsetalignment(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    const int queryType = sourceType(par.db1.path);
    const int targetType = sourceType(par.db3.path);
    const int headerPreload = par.dbLoadMode == 2 ? 0 : IndexReader::PRELOAD_INDEX | IndexReader::PRELOAD_DATA;
    const int lengthPreload = par.dbLoadMode == 2 ? 0 : IndexReader::PRELOAD_INDEX;
    IndexReader queryPieces(par.db2.path, par.threads, IndexReader::HEADER_DATA, headerPreload,
                            DBReader<unsigned int>::LoadData);
    if (refuseMissingType(queryType)) {
        return EXIT_FAILURE;
    }
    const bool queryNucl = Dbtype::base(queryType) == Dbtype::Nucleotide;
    IndexReader *queryLengths = nullptr;
    if (queryNucl) {
        queryLengths = new IndexReader(par.db1.path, par.threads, IndexReader::SOURCE_SEQUENCE_DATA, lengthPreload,
                                       DBReader<unsigned int>::LoadData);
    }
    IndexReader *targetPieces = &queryPieces;
    if (par.db4.path != par.db2.path) {
        targetPieces = new IndexReader(par.db4.path, par.threads, IndexReader::HEADER_DATA, headerPreload,
                                       DBReader<unsigned int>::LoadData);
    }
    // The lengths of the pieces, which every record is checked against.
    IndexReader queryPieceLengths(par.db2.path, par.threads, IndexReader::SEQUENCE_DATA, lengthPreload, 0);
    IndexReader *targetPieceLengths = &queryPieceLengths;
    if (par.db4.path != par.db2.path) {
        targetPieceLengths = new IndexReader(par.db4.path, par.threads, IndexReader::SEQUENCE_DATA, lengthPreload, 0);
    }
    DBReader<unsigned int> &queryPieceLength = *queryPieceLengths.sequenceReader;
    DBReader<unsigned int> &targetPieceLength = *targetPieceLengths->sequenceReader;
    if (refuseMissingType(targetType)) {
        return EXIT_FAILURE;
    }
    IndexReader *targetLengths = nullptr;
    if (Dbtype::base(targetType) == Dbtype::Nucleotide) {
        targetLengths = (par.db3.path == par.db1.path && queryLengths != nullptr)
                            ? queryLengths
                            : new IndexReader(par.db3.path, par.threads, IndexReader::SOURCE_SEQUENCE_DATA,
                                              lengthPreload, DBReader<unsigned int>::LoadData);
    }
    const PieceSearchKind kind = searchKind(par, queryNucl, targetLengths);
    DBReader<unsigned int> *targetLengthReader = targetLengths != nullptr ? targetLengths->sequenceReader : nullptr;

    DBReader<unsigned int> alignments(par.db5.path.c_str(), par.db5.indexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    alignments.open(DBReader<unsigned int>::OrderByOffset);
    // Every entry belongs to a query piece and every line to a target piece.
    ResultEntry::requireQueries(alignments, *queryPieces.sequenceReader, par.db2.path);
    {
        const ResultEntry::KeySet targets(*targetPieces->sequenceReader, par.db4.path);
#pragma omp parallel for schedule(dynamic, 10) num_threads(par.threads)
        for (size_t i = 0; i < alignments.getSize(); ++i) {
            int thread = 0;
#ifdef _OPENMP
            thread = omp_get_thread_num();
#endif
            ResultEntry::requireTargets(alignments, i, ResultEntry::read(alignments, i, thread), targets);
        }
    }
    const unsigned int threads =
        static_cast<unsigned int>(std::max<size_t>(1, std::min<size_t>(par.threads, alignments.getSize())));

    ContigPieces contigs;
    unsigned int lastContig = 0;
    if (queryNucl) {
        Timer timer;
        lastContig = queryLengths->sequenceReader->getLastKey();
        contigs = groupPiecesByContig(*queryPieces.sequenceReader, alignments.getLastKey(), lastContig, threads);
        Debug(Debug::INFO) << "Time for contig lookup: " << timer.lap() << "\n";
    }
    const bool merge = par.mergeQuery == 1;
    const bool chain = par.chainAlignments == 1;
    // A nucleotide search keeps the paths for the join whatever the output
    // asks (so that its alignments do not depend on the columns) and drops
    // them here with -a 0; without -a the lines keep what the input holds.
    const bool paths = !par.PARAM_A.wasSet || par.addBacktrace;
    // Hits on pieces are aligned again over the whole sequences when the
    // search cut any, so that its result does not depend on the cuts;
    // --chain-alignments asks for the hits as found, chained instead.
    // linsearch's hits are all aligned again in the search's way, cut or not.
    std::unique_ptr<JoinScoring> joinScoring;
    bool realign = false;
    if (queryNucl && kind.nucleotide && targetLengthReader != nullptr && joinsPieceHits(par)) {
        joinScoring.reset(new JoinScoring(par, targetLengthReader->getAminoAcidDBSize()));
        joinScoring->settings.realignAll = linearSearchTarget(par.db3.path);
        realign = joinScoring->settings.realignAll || anyPieces(targetPieceLength, targetLengthReader, contigs,
                                                                queryPieceLength, *queryLengths->sequenceReader);
    }

    // one for all threads: the chains of a long query are shared out, over
    // every thread asked for even where there are fewer queries (linsearch's
    // one genome)
    std::unique_ptr<PieceJoiner> joiner;
    if (joinScoring != nullptr) {
        joiner.reset(new PieceJoiner(joinScoring->settings, std::max(1, par.threads)));
    }

    Debug(Debug::INFO) << "Writing results to: " << par.db6.path << "\n";
    DBWriter writer(par.db6.path.c_str(), par.db6.indexPath.c_str(), threads, static_cast<size_t>(par.compressed),
                    Dbtype::Alignment);
    writer.open();
    const size_t items = queryNucl ? static_cast<size_t>(lastContig) + 1 : alignments.getSize();
    Debug::Progress progress(items);
#pragma omp parallel num_threads(threads)
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        std::vector<Matcher::result_t> hits;
        std::vector<Matcher::result_t> chained;
        hits.reserve(300);
        chained.reserve(300);
        std::string text;
        std::string line;
        std::vector<char> joinable;
        text.reserve(1024);
#pragma omp for schedule(dynamic, 10)
        for (size_t item = 0; item < items; ++item) {
            progress.updateProgress();
            const int t = static_cast<int>(thread);
            if (queryNucl) {
                DBReader<unsigned int> &lengths = *queryLengths->sequenceReader;
                const unsigned int contig = static_cast<unsigned int>(item);
                const size_t contigId = lengths.getId(contig);
                if (contigId == UINT_MAX) {
                    continue;
                }
                const unsigned int qLen = static_cast<unsigned int>(lengths.getSeqLen(contigId));
                for (size_t p = contigs.offsets[contig]; p < contigs.offsets[contig + 1]; ++p) {
                    const unsigned int piece = contigs.pieces[p];
                    const size_t alnId = alignments.getId(piece);
                    if (alnId == UINT_MAX) {
                        continue;
                    }
                    const Orf::SequenceLocation qloc =
                        Orf::parseOrfHeader(queryPieces.sequenceReader->getDataByDBKey(piece, t));
                    const PieceEntry entry{ResultEntry::read(alignments, alnId, t, true),
                                           piece,
                                           alignments.getDataFileName(),
                                           ResultEntry::lengthOf(queryPieceLength, piece),
                                           &targetPieceLength,
                                           qLen,
                                           targetLengthReader};
                    const size_t before = hits.size();
                    updateOffset(entry, hits, qloc.id == UINT32_MAX ? nullptr : &qloc, *targetPieces->sequenceReader,
                                 kind.translated || kind.nucleotide, kind.nucleotide, t);
                    // The LCA search's second pass aligns the best hit's
                    // region, not this query: those records stay as written.
                    for (size_t h = before; h < hits.size(); ++h) {
                        joinable.push_back(
                            !(hits[h].backtrace.empty() && static_cast<size_t>(hits[h].qLen) != entry.queryLength));
                    }
                    if (!merge) {
                        // as found, one entry per piece, but on the whole
                        // sequences: their lengths go with the mapped positions
                        updateLengths(hits, qLen, targetLengthReader);
                        writeHits(hits, kind, paths, contig, thread, line, text, writer);
                    }
                }
                if (merge) {
                    const ContigJoin join{joiner.get(),       realign, queryLengths->sequenceReader,
                                          targetLengthReader, contig,  &joinable};
                    finishEntry(hits, chained, chain, qLen, targetLengthReader, joiner != nullptr ? &join : nullptr, t);
                    writeHits(hits, kind, paths, contig, thread, line, text, writer);
                }
                joinable.clear();
            } else {
                // A protein query keeps its positions; only nucleotide targets are mapped.
                const unsigned int key = alignments.getDbKey(item);
                const PieceEntry entry{ResultEntry::read(alignments, item, t, true),
                                       key,
                                       alignments.getDataFileName(),
                                       ResultEntry::lengthOf(queryPieceLength, key),
                                       &targetPieceLength,
                                       ResultEntry::UnknownLength,
                                       targetLengthReader};
                if (targetLengths != nullptr) {
                    updateOffset(entry, hits, nullptr, *targetPieces->sequenceReader, true, kind.nucleotide, t);
                } else {
                    ResultEntry::readRecords(hits, entry.data, true, key, entry.dbName, entry.queryLength,
                                             entry.targetPieces,
                                             kind.nucleotide ? ResultEntry::WrappedQuery : ResultEntry::PlainRecords);
                }
                if (merge) {
                    finishEntry(hits, chained, chain, UINT32_MAX, targetLengthReader);
                }
                writeHits(hits, kind, paths, alignments.getDbKey(item), thread, line, text, writer);
            }
        }
    }
    Debug(Debug::INFO) << "\n";
    writer.close(false, true);
    alignments.close();
    if (targetLengths != nullptr && targetLengths != queryLengths) {
        delete targetLengths;
    }
    delete queryLengths;
    if (targetPieceLengths != &queryPieceLengths) {
        delete targetPieceLengths;
    }
    if (targetPieces != &queryPieces) {
        delete targetPieces;
    }
    return EXIT_SUCCESS;
}
