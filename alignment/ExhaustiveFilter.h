// Exhaustive prefilter on the CPU: every query against every target, scored by
// the striped engine (best ungapped diagonal, or a gapped local alignment),
// kept by score, e-value, coverage and taxonomy, and written per query as
// prefilter hit lines "target key TAB score TAB 0", best first.
#ifndef QUELMO_EXHAUSTIVEFILTER_H
#define QUELMO_EXHAUSTIVEFILTER_H

#include <cstdint>

#include "DBReader.h"

class BaseMatrix;
class DBWriter;
class EvalueComputation;
class Parameters;
class QueryMatcherTaxonomyHook;
class SequenceLookup;

namespace ExhaustiveFilter {
constexpr int Ungapped = 0;
constexpr int Gapped = 1;
} // namespace ExhaustiveFilter

// byteMatrix: the matrix's A x A byte copy; lookup: packed targets of a
// precomputed index or null; hook: taxonomy filter or null. The writer has one
// slot; entries come out in query order.
void runFilterOnCpu(Parameters &par, BaseMatrix *matrix, int8_t *byteMatrix, DBReader<unsigned int> *queryReader,
                    DBReader<unsigned int> *targetReader, SequenceLookup *lookup, bool sameDB, DBWriter &writer,
                    EvalueComputation &evaluer, QueryMatcherTaxonomyHook *hook, int mode);

// The same scan on the GPUs of this process, or through a running gpuserver
// when --gpu-server is set; the target is a padded database. Writes the CPU
// path's hit lines, or alignment lines with --prefilter-mode 3.
void runFilterOnGpu(Parameters &par, BaseMatrix *matrix, DBReader<unsigned int> *queryReader,
                    DBReader<unsigned int> *targetReader, bool sameDB, DBWriter &writer, EvalueComputation &evaluer,
                    QueryMatcherTaxonomyHook *hook);

#endif
