// ungappedprefilter and gappedprefilter: exhaustive prefilters that score every
// query against every target instead of matching k-mers, and write per query
// the best targets as a prefilter result (type 7) for the alignment step.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "ExhaustiveFilter.h"
#include "GpuTargetArrays.h"
#include "IndexReader.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "QueryMatcherTaxonomyHook.h"
#include "SequenceLookup.h"
#include "SubstitutionMatrix.h"

#include <memory>

namespace {

// Shared body of both commands: it prepares readers, scoring and optional helpers, then hands them
// to the GPU or the CPU run. The mode argument is passed to the CPU run alone.
int prefilterInternal(int argc, const char **argv, const Command &command, int mode) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    // Mode 3 types the output as alignments, which only the GPU scan writes:
    // the CPU filter writes hit lines, which an alignment reader rejects.
    if (par.prefilterMode == 3 && par.gpu != 1) {
        Debug(Debug::ERROR) << "--prefilter-mode 3 needs the GPU filter, which writes alignments: on the CPU use "
                               "--prefilter-mode 1 and align the hits\n";
        EXIT(EXIT_FAILURE);
    }

    const int outType = par.prefilterMode == 3 ? Dbtype::Alignment : Dbtype::Prefilter;
    // Opened for a single thread, unlike the readers, which get par.threads. The filter runs
    // therefore have to funnel their output through one writer slot.
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), 1, par.compressed, outType);
    writer.open();
    const bool sameDB = par.db1.path == par.db2.path;

    const int targetPreload = par.dbLoadMode == 2 ? 0 : 3;
    IndexReader targetIndex(par.db2.path, par.threads, IndexReader::SEQUENCE_DATA, targetPreload,
                            DBReader<unsigned int>::LoadData, "");
    DBReader<unsigned int> *targetReader = targetIndex.sequenceReader;
    // The GPU scan reads the padded target layout only.
    if (par.gpu == 1) {
        requirePaddedDatabase(par.db2.path, *targetReader);
    }
    std::unique_ptr<IndexReader> queryIndex;
    // Points at the target reader unless the paths differ; queryIndex then stays null and nothing
    // is opened twice.
    DBReader<unsigned int> *queryReader = targetReader;
    if (!sameDB) {
        queryIndex.reset(new IndexReader(par.db1.path, par.threads, IndexReader::SEQUENCE_DATA,
                                         par.dbLoadMode == 2 ? 0 : 2, DBReader<unsigned int>::LoadData, ""));
        queryReader = queryIndex->sequenceReader;
    }

    std::unique_ptr<SequenceLookup> lookup;
    // The stored lookup is taken only from a precomputed index with one split, where split 0 holds
    // the whole database. With 4 splits it would cover just a part of the targets. In the other
    // cases lookup stays null, and the CPU run receives that null pointer.
    if (targetIndex.getDbtype() == Dbtype::Index &&
        PrefilteringIndexReader::getMetadata(targetIndex.index).splits == 1) {
        lookup.reset(PrefilteringIndexReader::getSequenceLookup(0, targetIndex.index, par.dbLoadMode));
    }

    std::unique_ptr<BaseMatrix> matrix;
    int gapOpen = 0;
    int gapExtend = 0;
    // The query type decides on the matrix and on which half of the gap cost settings applies.
    if (Dbtype::base(queryReader->getDbtype()) == Dbtype::Nucleotide) {
        matrix.reset(new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f));
        gapOpen = par.gapOpen.values.nucleotides();
        gapExtend = par.gapExtend.values.nucleotides();
    } else {
        matrix.reset(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f));
        gapOpen = par.gapOpen.values.aminoacids();
        gapExtend = par.gapExtend.values.aminoacids();
    }
    // Uses the target residue count, so e-values follow the size of the searched database. It is
    // given a plain pointer to the matrix, which outlives it because it was declared earlier.
    EvalueComputation evaluer(targetReader->getAminoAcidDBSize(), matrix.get(), gapOpen, gapExtend);
    std::unique_ptr<int8_t[]> byteMatrix(Matcher::makeByteMatrix(*matrix));

    std::unique_ptr<QueryMatcherTaxonomyHook> hook;
    // The hook stays null without a taxon list, and null is what the runs get to signal that no
    // taxonomic restriction applies.
    if (par.PARAM_TAXON_LIST.wasSet) {
        hook.reset(new QueryMatcherTaxonomyHook(par.db2.path, targetReader, par.taxonList, par.threads));
    }

    if (par.gpu == 1) {
        runFilterOnGpu(par, matrix.get(), queryReader, targetReader, sameDB, writer, evaluer, hook.get());
    } else {
        runFilterOnCpu(par, matrix.get(), byteMatrix.get(), queryReader, targetReader, lookup.get(), sameDB, writer,
                       evaluer, hook.get(), mode);
    }
    // Both runs have returned by now, so no more results can arrive. The helpers are then freed in
    // reverse order of declaration, the target index after everything built from it.
    writer.close(false, true);
    return EXIT_SUCCESS;
}

} // namespace

// Differs from gappedprefilter in the mode constant alone; parameters, inputs and output handling
// are the same.
int ungappedprefilter(int argc, const char **argv, const Command &command) {
    return prefilterInternal(argc, argv, command, ExhaustiveFilter::Ungapped);
}

int gappedprefilter(int argc, const char **argv, const Command &command) {
    return prefilterInternal(argc, argv, command, ExhaustiveFilter::Gapped);
}
