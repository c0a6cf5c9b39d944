// gpuserver: keeps one padded sequence database on all visible GPUs and
// answers the exhaustive prefilter's queries of other processes, one at a
// time, through a shared-memory segment named after the database and
// CUDA_VISIBLE_DEVICES. It serves until SIGINT or SIGTERM, finishes the query
// in hand, and removes the segment.
#include "Command.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "GpuServerHost.h"
#include "GpuTargetArrays.h"
#include "IndexReader.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "SubstitutionMatrix.h"
#include "pendra.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

std::atomic<int> keepRunning(1);
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

void intHandler(int) {
    keepRunning.store(0);
}

void installStopHandler() {
    struct sigaction action = {};
    action.sa_handler = intHandler;
    sigemptyset(&action.sa_mask);
    // The signal may land on a thread of the GPU runtime: its system calls go
    // on. The serving loop sleeps at most a nap and then sees the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::unique_ptr<BaseMatrix> serverMatrix(Parameters &par, int dbtype) {
    if (Dbtype::base(dbtype) == Dbtype::Nucleotide) {
        return std::unique_ptr<BaseMatrix>(new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f));
    }
    return std::unique_ptr<BaseMatrix>(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f));
}

// The name of the segment while this server holds it. A CUDA error ends the
// process through exit(), past every destructor: the name goes with it, so a
// new server need not wait for the stale segment to be found.
char heldSegment[64] = "";

void unlinkHeldSegment() {
    if (heldSegment[0] != '\0') {
        shm_unlink(heldSegment);
    }
}

void holdSegment(const std::string &name) {
    snprintf(heldSegment, sizeof(heldSegment), "%s", name.c_str());
    atexit(unlinkHeldSegment);
}

// The segment is removed by its owner from here on.
void letSegmentGo() {
    heldSegment[0] = '\0';
}

[[noreturn]] void fail(const std::string &message, GpuServer::Host *host) {
    Debug(Debug::ERROR) << message;
    letSegmentGo();
    if (host != nullptr) {
        host->remove();
    }
    EXIT(EXIT_FAILURE);
}

} // namespace

int gpuserver(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    IndexReader dbr(par.db1.path, par.threads, IndexReader::SEQUENCE_DATA, par.dbLoadMode == 2 ? 0 : 3,
                    DBReader<unsigned int>::LoadData, "");
    DBReader<unsigned int> &reader = *dbr.sequenceReader;
    requirePaddedDatabase(par.db1.path, reader);
    GpuTargetArrays arrays;
    const std::string wrong = buildGpuTargetArrays(reader, arrays);
    if (!wrong.empty()) {
        Debug(Debug::ERROR) << "Invalid GPU database\n"
                            << "Database " << par.db1.path << ": " << wrong << "\n";
        EXIT(EXIT_FAILURE);
    }
    std::unique_ptr<BaseMatrix> matrix = serverMatrix(par, reader.getDbtype());
    const Pendra::AlignmentType type = par.prefilterMode == 3 ? Pendra::GAPLESS_SMITH_WATERMAN : Pendra::GAPLESS;

    std::unique_ptr<Pendra> pendra;
    void *db = nullptr;
    try {
        pendra.reset(new Pendra(arrays.count(), matrix->alphabetSize, arrays.longest(), par.maxSeqs, type));
        db = pendra->loadDb(arrays.data, arrays.offsets.data(), arrays.lengths.data(), arrays.dataBytes);
        pendra->setDb(db);
        pendra->prefetch();
    } catch (const std::exception &e) {
        fail(std::string(e.what()) + "\n", nullptr);
    }
    installStopHandler();

    const std::string segment = GpuServer::segmentName(par.db1.path);
    std::unique_ptr<GpuServer::Host> host;
    try {
        host.reset(
            new GpuServer::Host(segment, static_cast<uint32_t>(par.maxSeqLen), static_cast<uint32_t>(par.maxSeqs)));
    } catch (const GpuServer::Error &e) {
        fail(e.what(), nullptr);
    }
    holdSegment(segment);
    Debug(Debug::WARNING) << segment << "\n";
    try {
        host->serve([&](const char *query, size_t length, int8_t *profile,
                        Pendra::Result *out) { return pendra->scan(query, length, profile, out).numResults; },
                    keepRunning);
    } catch (const std::exception &e) {
        fail(std::string(e.what()) + "\n", host.get());
    }
    letSegmentGo();
    host->remove();
    host.reset();
    pendra.reset();
    Pendra::releaseDb(db);
    return EXIT_SUCCESS;
}
