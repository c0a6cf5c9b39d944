// proteinaln2nucl: rewrites alignments between translated proteins as
// alignments of their coding nucleotide sequences: positions, lengths and
// backtrace in nucleotides, and score, e-value and identity from scoring the
// nucleotide pairs. Protein k is the translation of nucleotide sequence k
// from its first base, except that a leading "*" has no codon.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Itoa.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "result/LetterScores.h"
#include "result/ResultLines.h"

#include <cmath>

namespace {
// Opens the nucleotide and amino-acid databases of query and target, walks the protein alignments
// in parallel, and writes each query's records back rescored on nucleotides. For each record,
// readSide pairs a sequence's nucleotides with the codon shift its protein's first letter gives,
// and convertHit rewrites the record in place. The threads share the readers, the score table and
// the evaluer, while the text buffers belong to one thread. When query and target are the same
// database, one reader serves both, so the query's bases are copied before any target is read.
DBReader<unsigned int> *openPreloaded(const std::string &path, const std::string &index, int threads) {
    DBReader<unsigned int> *r =
        new DBReader<unsigned int>(path.c_str(), index.c_str(), threads, DBReader<unsigned int>::LoadData);
    r->open(DBReader<unsigned int>::OrderNatural);
    r->readMmapedDataInMemory();
    return r;
}

[[noreturn]] void fail(const char *message) {
    quelmoFatal(message);
}

// One sequence of a pair as convertHit needs it. The nucleotides are borrowed from a reader or
// from the thread's queryCopy, never owned.
struct Side {
    const char *nucleotides;
    size_t length;
    int shift; // -3 when the protein starts with a "*" without codon
};

Side readSide(DBReader<unsigned int> &nucl, DBReader<unsigned int> &aa, unsigned int key, int thread) {
    const size_t id = nucl.getId(key);
    Side s;
    s.nucleotides = nucl.getData(id, thread);
    s.length = nucl.getSeqLen(id);
    const char *protein = aa.getDataByDBKey(key, thread);
    if (protein == nullptr) {
        Debug(Debug::ERROR) << "Sequence " << key << " is missing from the amino acid database " << aa.getDataFileName()
                            << ".\n";
        EXIT(EXIT_FAILURE);
    }
    // Just the first letter of the protein is used, so its text need not outlive this call.
    s.shift = protein[0] == '*' ? -3 : 0;
    return s;
}

// Converts one record to nucleotides and rescores it.
void convertHit(Matcher::result_t &r, const Side &q, const Side &t, const LetterScores &scores,
                const EvalueComputation &evaluer, int gapOpen, int gapExtend, std::string &backtrace) {
    // The uncoded "*" sits at protein position 0 and would map to nucleotide -3, so an alignment
    // starting there cannot be converted.
    if ((q.shift != 0 && r.qStartPos == 0) || (t.shift != 0 && r.dbStartPos == 0)) {
        fail("Alignment contains unalignable character\n");
    }
    // Start becomes the first base of its codon and end the last, both inclusive: residues 2 to 4
    // become bases 6 to 14, or 3 to 11 with a shift of -3.
    r.qStartPos = 3 * r.qStartPos + q.shift;
    r.qEndPos = 3 * r.qEndPos + 2 + q.shift;
    r.qLen = static_cast<int>(q.length);
    r.dbStartPos = 3 * r.dbStartPos + t.shift;
    r.dbEndPos = 3 * r.dbEndPos + 2 + t.shift;
    r.dbLen = static_cast<int>(t.length);
    long x = r.qStartPos;
    long y = r.dbStartPos;
    long score = 0;
    unsigned long identical = 0;
    unsigned long length = 0;
    backtrace.clear();
    unsigned long count = 0;
    bool counted = false;
    char digits[24];
    // Reads the run-length backtrace: "12M" gathers the count 12, then handles M as 12 columns,
    // which are 36 bases.
    for (char c : r.backtrace) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + static_cast<unsigned long>(c - '0');
            counted = true;
            continue;
        }
        // A letter without a count is one column, as in the plain form.
        const unsigned long columns = counted ? count : 1;
        count = 0;
        counted = false;
        const long n = static_cast<long>(3 * columns);
        if (c == 'M') {
            // Must come before the loop that reads the bases; a run ending exactly on the last
            // base passes.
            if (x < 0 || y < 0 || x + n > static_cast<long>(q.length) || y + n > static_cast<long>(t.length)) {
                Debug(Debug::ERROR) << "The alignment with target " << r.dbKey
                                    << " reaches past the end of a nucleotide sequence; the nucleotide and amino "
                                       "acid databases do not belong together.\n";
                EXIT(EXIT_FAILURE);
            }
            for (long k = 0; k < n; ++k) {
                const char a = q.nucleotides[x + k];
                const char b = t.nucleotides[y + k];
                score += scores.score(a, b);
                identical += a == b;
            }
            x += n;
            y += n;
        } else if (c == 'I' || c == 'D') {
            (c == 'I' ? x : y) += n;
            score -= gapOpen + 3 * (static_cast<long>(columns) - 1) * gapExtend;
        } else {
            continue;
        }
        length += static_cast<unsigned long>(n);
        char *end = Itoa::u64toa_sse2(static_cast<uint64_t>(n), digits);
        // The returned end lies one past the terminating NUL, hence the - 1: for 36 it is digits +
        // 3 and two characters are appended.
        backtrace.append(digits, static_cast<size_t>(end - digits - 1));
        backtrace.push_back(c);
    }
    const double s = static_cast<double>(score);
    r.setScore(static_cast<int>(evaluer.computeBitScore(s)));
    r.eval = evaluer.computeEvalue(s, static_cast<double>(q.length));
    // Gap columns count in length: 30 equal bases in 36 M columns plus a gap of 3 give 30 / 39.
    r.seqId = length == 0 ? 0.0f : static_cast<float>(identical) / static_cast<float>(length);
    // The record takes the new text; its old storage goes to the scratch string, which the next
    // call clears.
    r.backtrace.swap(backtrace);
}
} // namespace

int proteinaln2nucl(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> *qNucl = openPreloaded(par.db1.path, par.db1.indexPath, par.threads);
    DBReader<unsigned int> *qAa = openPreloaded(par.db3.path, par.db3.indexPath, par.threads);
    // Paths are compared as text. Both answers must agree because the target readers are shared or
    // opened as a pair.
    const bool sameNucl = par.db1.path == par.db2.path;
    const bool sameAa = par.db3.path == par.db4.path;
    if (sameNucl != sameAa) {
        fail("Either query database == target database for nucleotide and amino acid or != for both\n");
    }
    // Aliases of the query readers when the databases are the same, so the cleanup must close and
    // delete them only once.
    DBReader<unsigned int> *tNucl = qNucl;
    DBReader<unsigned int> *tAa = qAa;
    if (!sameNucl) {
        tNucl = openPreloaded(par.db2.path, par.db2.indexPath, par.threads);
        tAa = openPreloaded(par.db4.path, par.db4.indexPath, par.threads);
    }
    if (Dbtype::base(qNucl->getDbtype()) != Dbtype::Nucleotide ||
        Dbtype::base(tNucl->getDbtype()) != Dbtype::Nucleotide || Dbtype::base(qAa->getDbtype()) != Dbtype::Aminoacid ||
        Dbtype::base(tAa->getDbtype()) != Dbtype::Aminoacid) {
        fail("Wrong query and target database input\n");
    }
    NucleotideMatrix matrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f);
    const LetterScores scores(matrix);
    const int gapOpen = par.gapOpen.values.nucleotides();
    const int gapExtend = par.gapExtend.values.nucleotides();
    // E-values refer to the size of the target nucleotide database, not the protein one.
    EvalueComputation evaluer(tNucl->getAminoAcidDBSize(), &matrix, gapOpen, gapExtend);

    DBReader<unsigned int> alignments(par.db5.path.c_str(), par.db5.indexPath.c_str(), par.threads,
                                      DBReader<unsigned int>::LoadData);
    alignments.open(DBReader<unsigned int>::OrderByOffset);
    DBWriter writer(par.db6.path.c_str(), par.db6.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    static_cast<size_t>(par.compressed), Dbtype::Alignment);
    writer.open();
    Debug::Progress progress(alignments.getSize());
    // Buffers one thread reuses from query to query; text collects all records of the current
    // query.
    struct Scratch {
        std::string text;
        std::string backtrace;
        std::string line;
        std::string queryCopy;
    };
    ParallelEntries::run(
        par.threads, 0, alignments.getSize(), progress, ParallelEntries::Schedule::Dynamic, 10,
        [](unsigned int) {
            Scratch s;
            s.text.reserve(1024);
            s.backtrace.reserve(1024);
            return s;
        },
        [&](Scratch &s, size_t i, unsigned int slot) {
            const int thread = static_cast<int>(slot);
            const unsigned int queryKey = alignments.getDbKey(i);
            const char *data = alignments.getData(i, thread);
            Side q = readSide(*qNucl, *qAa, queryKey, thread);
            if (sameNucl) {
                // Target reads of a shared reader may reuse the thread's buffer.
                s.queryCopy.assign(q.nucleotides, q.length);
                q.nucleotides = s.queryCopy.c_str();
            }
            for (; *data != '\0'; data = ResultLines::lineEnd(data)) {
                Matcher::result_t r = Matcher::parseAlignmentRecord(data, true);
                if (r.backtrace.empty()) {
                    fail("This module only supports database input with backtrace string\n");
                }
                const Side t = readSide(*tNucl, *tAa, r.dbKey, thread);
                convertHit(r, q, t, scores, evaluer, gapOpen, gapExtend, s.backtrace);
                // convertHit has already replaced the backtrace, so this makes room for the longer
                // nucleotide one, plus 256 bytes for the other fields.
                s.line.resize(256 + r.backtrace.size());
                s.text.append(s.line.data(), Matcher::resultToBuffer(&s.line[0], r, true, false, false));
            }
            // Runs even when the query has no records, so its key still gets an entry.
            writer.writeData(s.text.data(), s.text.size(), queryKey, slot);
            s.text.clear();
        });
    writer.close(false, true);
    alignments.close();
    if (!sameNucl) {
        tNucl->close();
        tAa->close();
        delete tNucl;
        delete tAa;
    }
    qNucl->close();
    qAa->close();
    delete qNucl;
    delete qAa;
    return EXIT_SUCCESS;
}
