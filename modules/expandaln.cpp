// expandaln and expand2profile: query -> representative alignments are chained
// with representative -> member alignments into query -> member alignments;
// expandaln writes them as alignment lines, expand2profile as the profile of
// the query-centred MSA they form.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "Masker.h"
#include "Matcher.h"
#include "MsaFilter.h"
#include "MultipleAlignment.h"
#include "PSSMCalculator.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "ResultMsa.h"
#include "Sequence.h"
#include "StripedSmithWaterman.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <climits>
#include <cmath>
#include <unordered_set>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// compose walks both backtraces letter by letter, so a hit without one has nothing to chain. The
// first hit, the cluster hits before filtering and the cluster hits before chaining are each
// tested and end up here when the letters are absent.
[[noreturn]] void missingBacktrace() {
    quelmoFatal("Alignment must contain a backtrace\n");
}

// The numbers are the row and column order of TRANSLATION, so the two must change together.
// compose calls it for both current letters before it decides which side advances, so a foreign
// letter ends the run even where the table would not be consulted.
int stateIndex(char letter) {
    switch (letter) {
    case 'M':
        return 0;
    case 'I':
        return 1;
    case 'D':
        return 2;
    default:
        Debug(Debug::ERROR) << "Invalid alignment state.\n";
        EXIT(EXIT_FAILURE);
    }
}

// Row: letter of query -> representative; column: letter of representative ->
// member; 0 for no letter.
const char TRANSLATION[3][3] = {{'M', 'I', 'D'}, {'I', 'I', 0}, {'D', 0, 'D'}};

// Skips letters of a backtrace until `needed` positions of the shared
// (representative) side are consumed; counts the other side's positions.
size_t skipShared(const std::string &bt, long needed, char sharedA, char sharedB, char otherA, char otherB,
                  long &otherCount) {
    long shared = 0;
    size_t i = 0;
    while (i < bt.size() && shared < needed) {
        const char c = bt[i];
        if (c == sharedA || c == sharedB) {
            shared++;
        }
        if (c == otherA || c == otherB) {
            otherCount++;
        }
        i++;
    }
    return i;
}

// Chains F (query -> representative) and S (representative -> member); false
// when nothing is left.
bool compose(const Matcher::result_t &first, const Matcher::result_t &second, Matcher::result_t &out, std::string &bt) {
    // d and f are the representative positions where the first and the second alignment begin. The
    // merge can only start where both cover the representative, so the one that begins earlier is
    // advanced to the start of the other. Example: the first is "MMMM" from query 2 and
    // representative 5, the second "MMM" from representative 7 and member 0. Two letters of the
    // first are skipped, qs becomes 4, and the chain is "MM" over query 4-5 and member 0-1.
    const long d = first.dbStartPos;
    const long f = second.qStartPos;
    long qs = first.qStartPos;
    long ms = second.dbStartPos;
    size_t a = 0;
    size_t b = 0;
    if (f < d) {
        b = skipShared(second.backtrace, d - f, 'M', 'I', 'M', 'D', ms);
    } else if (d < f) {
        a = skipShared(first.backtrace, f - d, 'M', 'D', 'M', 'I', qs);
    }
    bt.clear();
    long queryCount = 0;
    long memberCount = 0;
    // Merge along the representative: a query-only letter of the first
    // alignment and a member-only letter of the second pass on their own; the
    // other letters both stand on one representative position and combine.
    while (a < first.backtrace.size() && b < second.backtrace.size()) {
        const char fromFirst = first.backtrace[a];
        const char fromSecond = second.backtrace[b];
        const int row = stateIndex(fromFirst);
        const int column = stateIndex(fromSecond);
        char letter;
        if (fromFirst == 'I') {
            letter = 'I';
            a++;
        } else if (fromSecond == 'D') {
            letter = 'D';
            b++;
        } else {
            letter = TRANSLATION[row][column];
            a++;
            b++;
        }
        if (letter == 'M') {
            queryCount++;
            memberCount++;
        } else if (letter == 'I') {
            queryCount++;
        } else if (letter == 'D') {
            memberCount++;
        }
        if (letter != 0) {
            bt.push_back(letter);
        }
    }
    // Gap letters after the last M align nothing and are cut off. A chain without any M becomes
    // empty, which is what the return value reports to the caller.
    const size_t lastMatch = bt.find_last_of('M');
    bt.resize(lastMatch == std::string::npos ? 0 : lastMatch + 1);
    // Score, identity and e-value are taken from the query -> representative hit, coverages and
    // alignment length from the representative -> member hit. Without rescoring, this score,
    // identity and e-value are the ones that are tested and written. With rescoring, runExpand
    // replaces them.
    out = Matcher::result_t(second.dbKey, first.score, second.qcov, second.dbcov, first.seqId, first.eval,
                            second.alnLength, static_cast<int>(qs), static_cast<int>(qs + queryCount - 1), first.qLen,
                            static_cast<int>(ms), static_cast<int>(ms + memberCount - 1), second.dbLen, bt);
    return !bt.empty();
}

// The cast truncates towards zero, so half is added with the sign of the value: 1.5 becomes 2,
// -1.5 becomes -2 and -0.4 becomes 0.
int roundHalfAway(float value) {
    return static_cast<int>(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

} // namespace

// Raw score and identities of a hit along its backtrace: matrix or profile
// scores for M, affine gap costs for runs of I and D.
void rescoreResultByBacktrace(Matcher::result_t &result, Sequence &query, Sequence &target, SubstitutionMatrix &matrix,
                              float *bias, int gapOpen, int gapExtend) {
    long i = result.qStartPos;
    long j = result.dbStartPos;
    int score = 0;
    int identities = 0;
    char previous = 0;
    const bool targetProfile = Dbtype::base(target.getSeqType()) == Dbtype::Profile;
    const bool queryProfile = Dbtype::base(query.getSeqType()) == Dbtype::Profile;
    for (const char letter : result.backtrace) {
        if (letter == 'M') {
            const unsigned char q = query.codes[i];
            const unsigned char t = target.codes[j];
            if (targetProfile) {
                // A profile is laid out as one row per residue code, each as long as the profile's
                // sequence. The row is picked by the query residue and the column by the target
                // position; the next branch mirrors this for a query profile.
                score += target.alignmentProfile[q * target.length + j];
            } else if (queryProfile) {
                score += query.alignmentProfile[t * query.length + i];
            } else {
                // The bias is added for plain sequence pairs only. runExpand leaves it at zero
                // unless local composition correction is on, so the same expression serves both
                // cases.
                score += matrix.scoreMatrix[q][t] + roundHalfAway(bias[i]);
            }
            identities += q == t ? 1 : 0;
            i++;
            j++;
        } else if (letter == 'I') {
            score -= previous == 'I' ? gapExtend : gapOpen;
            i++;
        } else if (letter == 'D') {
            score -= previous == 'D' ? gapExtend : gapOpen;
            j++;
        } else {
            continue;
        }
        previous = letter;
    }
    result.setScore(score);
    // seqId holds the number of identical pairs here, not a fraction. The caller has to convert it
    // before comparing it with an identity threshold or writing it out.
    result.seqId = static_cast<float>(identities);
}

namespace {

// Precondition: the key exists in the reader, since the id it resolves to is used directly. The
// Sequence object is overwritten on each call, so callers copy its codes before they map the next
// key into it.
void mapByKey(Sequence &seq, DBReader<unsigned int> &reader, unsigned int key, int thread) {
    const unsigned int id = reader.getId(key);
    seq.mapSequence(id, key, reader.getData(id, thread), static_cast<unsigned int>(reader.getSeqLen(id)));
}

int runExpand(int argc, const char **argv, const Command &command, bool alignmentOutput) {
    Parameters &par = Parameters::getInstance();
    // Set before the arguments are parsed, so it acts as a default that the command line can still
    // replace.
    par.filterMsa = 1;
    par.parseParameters(argc, argv, command, true, 0, 0);
    const std::vector<int> qid = ResultMsa::parseQidList(par.qid);
    const bool preload = par.dbLoadMode != 2;

    DBReader<unsigned int> queryReader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                       DBReader<unsigned int>::LoadData);
    queryReader.open(DBReader<unsigned int>::OrderNatural);
    if (preload) {
        queryReader.readMmapedDataInMemory();
    }
    const int queryType = queryReader.getDbtype();
    DBReader<unsigned int> resultReader(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
    resultReader.open(DBReader<unsigned int>::OrderByOffset);
    // Done before any work starts, because the main loop turns result keys into query ids without
    // testing them again.
    ResultEntry::requireQueries(resultReader, queryReader, par.db1.path);

    const bool targetIsIndex = Dbtype::base(FileUtil::parseDbType(par.db2.path.c_str())) == Dbtype::Index;
    // Two ways of opening lead to the same pair of reader pointers. With an index, memberReader
    // and clusterReader are borrowed from the IndexReader objects; otherwise they are allocated
    // here. The cleanup at the end branches on the same flag, so a change to one side needs the
    // matching change on the other.
    IndexReader *memberIndex = nullptr;
    IndexReader *clusterIndex = nullptr;
    DBReader<unsigned int> *memberReader = nullptr;
    DBReader<unsigned int> *clusterReader = nullptr;
    int memberType;
    if (targetIsIndex) {
        memberIndex = new IndexReader(par.db2.path, par.threads, IndexReader::SOURCE_SEQUENCE_DATA, preload ? 3 : 0,
                                      DBReader<unsigned int>::LoadData);
        clusterIndex = new IndexReader(par.db4.path, par.threads, IndexReader::ALIGNMENT_DATA, preload ? 3 : 0,
                                       DBReader<unsigned int>::LoadData);
        memberReader = memberIndex->sequenceReader;
        clusterReader = clusterIndex->sequenceReader;
        memberType = ResultMsa::sequenceType(*memberIndex);
    } else {
        memberReader = new DBReader<unsigned int>(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                                  DBReader<unsigned int>::LoadData);
        memberReader->open(DBReader<unsigned int>::OrderNatural);
        clusterReader = new DBReader<unsigned int>(par.db4.path.c_str(), par.db4.indexPath.c_str(), par.threads,
                                                   DBReader<unsigned int>::LoadData);
        clusterReader->open(DBReader<unsigned int>::OrderNatural);
        if (preload) {
            memberReader->readMmapedDataInMemory();
            clusterReader->readMmapedDataInMemory();
        }
        memberType = memberReader->getDbtype();
    }
    // rescoreResultByBacktrace looks up residue codes of one side in the profile of the other and
    // has no case that combines two profiles. The pair is turned down before the output database
    // is opened.
    if (Dbtype::base(queryType) == Dbtype::Profile && Dbtype::base(memberType) == Dbtype::Profile) {
        Debug(Debug::ERROR) << "Profile-profile is currently not supported\n";
        return EXIT_FAILURE;
    }

    // The base type sits in the low 16 bits and the flags are shifted above them, so both travel
    // in one integer.
    int outputType;
    if (alignmentOutput) {
        outputType = Dbtype::Alignment | (DbtypeFlag::NeedSrc << 16);
    } else {
        outputType =
            par.pseudoCntMode == 1 ? (Dbtype::Profile | (DbtypeFlag::ContextPseudoCounts << 16)) : Dbtype::Profile;
    }
    DBWriter writer(par.db5.path.c_str(), par.db5.indexPath.c_str(), par.threads, par.compressed, outputType);
    writer.open();
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, par.scoreBias);
    const int gapOpen = par.gapOpen.values.aminoacids();
    const int gapExtend = par.gapExtend.values.aminoacids();
    const bool rescore = par.expansionMode == 1;
    // Stays null for profile output without rescoring. It is dereferenced only inside the
    // rescoring branch, where this condition guarantees that it exists.
    EvalueComputation *evaluer = nullptr;
    if (alignmentOutput || rescore) {
        evaluer = new EvalueComputation(memberReader->getAminoAcidDBSize(), &matrix, gapOpen, gapExtend);
    }
    // Restricted to amino acid queries: the correction is computed from residue codes and is read
    // only where the substitution matrix supplies the score.
    const bool localBias = rescore && par.compBiasCorr == 1 && Dbtype::base(queryType) == Dbtype::Aminoacid;
    const size_t maxLen = par.maxSeqLen;

    Debug::Progress progress(resultReader.getSize());
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        // Everything declared from here to the loop belongs to one thread and is reused from query
        // to query. The readers, the matrix and the evaluer are shared by the threads, so
        // per-query state must not move out of this block.
        Sequence query(maxLen, queryType, &matrix, 0, false, par.compBiasCorr != 0);
        Sequence member(maxLen, memberType, &matrix, 0, false, false);
        std::vector<float> bias(rescore ? maxLen : 0, 0.0f);
        std::vector<Matcher::result_t> secondHits;
        secondHits.reserve(300);
        std::vector<Matcher::result_t> accepted;
        accepted.reserve(1000);
        std::vector<std::vector<unsigned char>> members;
        members.reserve(300);
        std::unordered_set<unsigned int> acceptedKeys;
        std::string bt;
        bt.reserve(maxLen + 1);
        std::vector<char> line;
        std::string out;

        const bool filterClusters = par.expandFilterClusters != 0;
        // An MSA is built for two purposes: the profile of the query, and the filtering of a
        // representative's cluster. Alignment output without cluster filtering needs neither, so
        // the heavy helpers stay null in that case.
        const bool needMsa = !alignmentOutput || filterClusters;
        Sequence *centre = filterClusters ? new Sequence(maxLen, memberType, &matrix, 0, false, false) : nullptr;
        MultipleAlignment *aligner = needMsa ? new MultipleAlignment(maxLen, &matrix) : nullptr;
        // Both uses of the filter are covered by this condition. Cluster filtering implies
        // filterClusters, and the later profile filtering runs only for profile output with
        // filterMsa equal to 1. Anyone adding a third use has to extend it.
        MsaFilter *filter = (needMsa && (par.filterMsa != 0 || filterClusters))
                                ? new MsaFilter(static_cast<int>(maxLen), 300, &matrix, gapOpen, gapExtend)
                                : nullptr;
        PSSMCalculator *calculator =
            alignmentOutput ? nullptr : new PSSMCalculator(&matrix, maxLen, 300, par.pseudoCntMode, par.pca, par.pcb);
        Masker *masker = alignmentOutput ? nullptr : new Masker(matrix);
        std::vector<std::vector<unsigned char>> clusterMembers;

#pragma omp for schedule(dynamic, 10)
        // Queries differ widely in how many chains they produce, so threads fetch them in chunks
        // of 10 as they become free instead of getting fixed shares.
        for (size_t id = 0; id < resultReader.getSize(); id++) {
            progress.updateProgress();
            const unsigned int queryKey = resultReader.getDbKey(id);
            const unsigned int queryId = queryReader.getId(queryKey);
            // Residues are loaded only when they will be read. The test must agree with needMember
            // further down, because the backtrace check there relies on query.length belonging to
            // the current query.
            if (!alignmentOutput || rescore) {
                query.mapSequence(queryId, queryKey, queryReader.getData(queryId, thread),
                                  static_cast<unsigned int>(queryReader.getSeqLen(queryId)));
                if (localBias) {
                    // The buffer grows with headroom to avoid resizing for each slightly longer
                    // query: a length of 1000 that does not fit leads to 1500 entries.
                    if (bias.size() < static_cast<size_t>(query.length)) {
                        bias.assign(static_cast<size_t>(query.length * 1.5), 0.0f);
                    }
                    SubstitutionMatrix::calcLocalAaBiasCorrection(&matrix, query.codes, query.length, bias.data(),
                                                                  par.compBiasCorrScale);
                }
            }
            // Taken from the database and not from the query object, which is left unmapped in
            // plain alignment output.
            const size_t queryLength = ResultEntry::lengthOf(queryReader, queryKey);
            const bool queryNucleotide = Dbtype::base(queryReader.getDbtype()) == Dbtype::Nucleotide;
            for (const char *text = ResultEntry::read(resultReader, id, thread, true); *text != '\0';
                 text = ResultMsa::nextLine(text)) {
                if (*text == '\n') {
                    continue;
                }
                // The representative is a member too: the first hit fits both.
                const char *resultName = resultReader.getDataFileName();
                // The target key is parsed on its own first, because the full parse of the line
                // already takes the length of the sequence this key names.
                const size_t representativeLength =
                    ResultEntry::lengthOf(*memberReader, Matcher::parseTargetKey(text, queryKey, resultName));
                const Matcher::result_t firstHit = ResultEntry::parseRecord(
                    text, false, queryKey, resultName, queryLength, representativeLength, queryNucleotide);
                // This limit applies to profile output alone and comes before the backtrace test,
                // so a hit above it is passed over even if it carries no backtrace. For alignment
                // output the e-value is judged only at the end, by evalThr.
                if (!alignmentOutput && firstHit.eval > par.eProfile) {
                    continue;
                }
                if (firstHit.backtrace.empty()) {
                    missingBacktrace();
                }
                // The cluster database is keyed by representative, so the target of the first hit
                // is the key of the entry that lists its members.
                const unsigned int clusterId = clusterReader->getId(firstHit.dbKey);
                secondHits.clear();
                // The representative's alignments: its length is the one the
                // first hit gives it.
                ResultEntry::readRecords(secondHits, ResultEntry::read(*clusterReader, clusterId, thread, true), false,
                                         firstHit.dbKey, clusterReader->getDataFileName(),
                                         static_cast<size_t>(firstHit.dbLen), memberReader,
                                         Dbtype::base(memberType) == Dbtype::Nucleotide);
                // Here the first record of the entry serves as the centre of an MSA, and the
                // remaining records are the rows aligned to it.
                if (filterClusters && !secondHits.empty()) {
                    for (const Matcher::result_t &hit : secondHits) {
                        if (hit.backtrace.empty()) {
                            missingBacktrace();
                        }
                    }
                    mapByKey(*centre, *memberReader, secondHits[0].dbKey, thread);
                    clusterMembers.clear();
                    // Starts at 1 because record 0 is the centre. After the erase below,
                    // clusterMembers[k] and secondHits[k] describe the same sequence, as both are
                    // handed to computeMSA side by side.
                    for (size_t k = 1; k < secondHits.size(); k++) {
                        mapByKey(member, *memberReader, secondHits[k].dbKey, thread);
                        clusterMembers.emplace_back(member.codes, member.codes + member.length);
                    }
                    // Copied before the erase, then put back in front once filtering is done. The
                    // representative is thus not subject to the filter and can still be chained to
                    // the query like the other records.
                    const Matcher::result_t representative = secondHits[0];
                    secondHits.erase(secondHits.begin());
                    MultipleAlignment::MSAResult msa = aligner->computeMSA(centre, clusterMembers, secondHits, true);
                    // Coverage and identity limits are fractions in the parameters and are passed
                    // as whole percentages, so 0.5 becomes 50.
                    filter->filter(msa, secondHits, static_cast<int>(100.0 * par.cov), qid, par.qsc,
                                   static_cast<int>(100.0 * par.maxSeqId), par.diff, par.filterMinEnable);
                    secondHits.insert(secondHits.begin(), representative);
                    MultipleAlignment::deleteMSA(&msa);
                    clusterMembers.clear();
                }
                for (const Matcher::result_t &secondHit : secondHits) {
                    if (secondHit.backtrace.empty()) {
                        missingBacktrace();
                    }
                    Matcher::result_t hit;
                    // The coverage test here looks at the two lengths alone. It discards pairs
                    // that could not reach the threshold with any alignment, before the member is
                    // loaded; the coverage actually reached is tested further down.
                    if (!compose(firstHit, secondHit, hit, bt) ||
                        !Util::canBeCovered(par.covThr, par.covMode, static_cast<float>(hit.qLen),
                                            static_cast<float>(hit.dbLen))) {
                        continue;
                    }
                    // A member can be reached through several representatives, and the first chain
                    // that is accepted wins. Keys are recorded only on acceptance, so a member
                    // whose chain fails the thresholds gets another chance through a later
                    // representative.
                    if (acceptedKeys.count(hit.dbKey) != 0) {
                        continue;
                    }
                    const bool needMember = !alignmentOutput || rescore;
                    if (needMember) {
                        mapByKey(member, *memberReader, hit.dbKey, thread);
                        // The chained path must stay inside both sequences before any
                        // residue along it is read.
                        ResultMsa::checkBacktrace(hit, queryKey, static_cast<size_t>(query.length),
                                                  static_cast<size_t>(member.length));
                    }
                    if (rescore) {
                        rescoreResultByBacktrace(hit, query, member, matrix, bias.data(), gapOpen, gapExtend);
                        // The raw score and the identity count are saved first because both fields
                        // are overwritten below: score becomes a bit score and seqId a fraction,
                        // while the e-value needs the raw value.
                        const int raw = hit.score;
                        // Ends the work on this chain before an e-value is computed. A raw score
                        // of exactly -6 still passes.
                        if (raw < -6) {
                            continue;
                        }
                        const int identities = static_cast<int>(hit.seqId);
                        hit.eval = evaluer->computeEvalue(raw, hit.qLen);
                        // Conversion to bits, rounded by adding 0.5 before the cast. With a lambda
                        // of 0.267 and a log K of -3.2, a raw score of 100 gives 29.9 / 0.693 =
                        // 43.1, stored as 43.
                        hit.score = static_cast<int>((raw * evaluer->getLambda() - evaluer->getLogK()) / M_LN2 + 0.5);
                        hit.seqId = Util::computeSeqId(par.seqIdMode, identities, hit.qLen, hit.dbLen,
                                                       static_cast<int>(hit.backtrace.size()));
                    }
                    const float qcov = SmithWaterman::computeCov(hit.qStartPos, hit.qEndPos, hit.qLen);
                    const float tcov = SmithWaterman::computeCov(hit.dbStartPos, hit.dbEndPos, hit.dbLen);
                    // The small constant lets an identity equal to the threshold pass despite
                    // float rounding. The length limit is compared with the representative ->
                    // member alignment, not with the chained one.
                    if (hit.seqId >= par.minSeqId - 1.1920929e-07f &&
                        Util::hasCoverage(par.covThr, par.covMode, qcov, tcov) && hit.eval <= par.evalThr &&
                        secondHit.alnLength >= par.minAlnLen) {
                        acceptedKeys.insert(hit.dbKey);
                        // members and accepted grow in step, so that entry k of both means the
                        // same sequence when the MSA is built. The codes are copied because member
                        // is mapped anew for the next hit.
                        if (!alignmentOutput) {
                            members.emplace_back(member.codes, member.codes + member.length);
                        }
                        // The hit is moved from, so its key has to be recorded before this line.
                        accepted.push_back(std::move(hit));
                    }
                }
            }
            out.clear();
            if (alignmentOutput) {
                for (const Matcher::result_t &hit : accepted) {
                    // Reserves two bytes per backtrace letter plus 1024 for the remaining columns;
                    // 500 letters ask for 2024 bytes. The buffer never shrinks, so later lines
                    // mostly reuse it.
                    const size_t needed = 2 * hit.backtrace.size() + 1024;
                    if (line.size() < needed) {
                        line.resize(needed);
                    }
                    out.append(line.data(), Matcher::resultToBuffer(line.data(), hit, true, true, false));
                }
            } else {
                // Also reached with no accepted hits. The MSA is then built from the query without
                // members, and the query still gets its profile entry.
                MultipleAlignment::MSAResult msa = aligner->computeMSA(&query, members, accepted, true);
                // Without filtering, the whole MSA counts. Otherwise the filter's return value
                // replaces the row count, and that number is what the profile computation
                // receives.
                size_t rows = msa.setSize;
                if (par.filterMsa == 1) {
                    rows = filter->filter(static_cast<int>(msa.setSize), static_cast<int>(msa.centerLength),
                                          static_cast<int>(100.0 * par.cov), qid, par.qsc,
                                          static_cast<int>(100.0 * par.maxSeqId), par.diff, par.filterMinEnable,
                                          const_cast<const char **>(msa.msaSequence), true);
                }
                PSSMCalculator::Profile profile = calculator->computePSSMFromMSA(
                    rows, msa.centerLength, const_cast<const char **>(msa.msaSequence), par.wg, 0.0f);
                // Masking changes the profile in place and therefore has to come before it is
                // serialised.
                if (par.maskProfile == 1) {
                    masker->maskPssm(query, par.maskProb, profile);
                }
                profile.toBuffer(query, matrix, out);
                MultipleAlignment::deleteMSA(&msa);
            }
            // Written for each query, even when nothing was accepted; for alignment output the
            // entry is then empty.
            writer.writeData(out.c_str(), out.size(), queryKey, thread);
            // These containers outlive the iteration. Keys left in acceptedKeys would suppress the
            // same members for the next query, and leftover hits would end up in its result.
            accepted.clear();
            members.clear();
            acceptedKeys.clear();
        }
        // Deleting a null pointer does nothing, so helpers that this mode did not create need no
        // test.
        delete centre;
        delete aligner;
        delete filter;
        delete calculator;
        delete masker;
    }
    writer.close(!alignmentOutput, true);
    delete evaluer;
    // The readers inside the index objects go away with them and are not deleted separately. The
    // plainly opened ones were allocated here and are closed and freed here.
    if (targetIsIndex) {
        delete clusterIndex;
        delete memberIndex;
    } else {
        clusterReader->close();
        delete clusterReader;
        memberReader->close();
        delete memberReader;
    }
    resultReader.close();
    queryReader.close();
    return EXIT_SUCCESS;
}
} // namespace

// Alignment mode: chains are written as lines, and residues are read only for rescoring or cluster
// filtering.
int expandaln(int argc, const char **argv, const Command &command) {
    return runExpand(argc, argv, command, true);
}

// Profile mode: member residues are always loaded, and first hits are additionally limited by
// eProfile.
int expand2profile(int argc, const char **argv, const Command &command) {
    return runExpand(argc, argv, command, false);
}
