// A build without CUDA has no GPU library: constructing the facade reports
// that and ends the run. The emulated GPU library of the test binaries defines
// the real facade, which takes precedence over these weak definitions.
#ifndef QUELMO_HAVE_CUDA
#include "pendra.h"

#include "Debug.h"

#define PENDRA_WEAK __attribute__((weak))

PENDRA_WEAK Pendra::Pendra(size_t, int, int, size_t, AlignmentType)
    : dbEntries(0), alphabetSize(0), alignmentType(GAPLESS) {
    Debug(Debug::ERROR) << "This build of quelmo has no GPU support: run without --gpu 1 "
                           "(and without QUELMO_FORCE_GPU) to filter on the CPU\n";
    EXIT(EXIT_FAILURE);
}
PENDRA_WEAK Pendra::~Pendra() {}
PENDRA_WEAK void Pendra::EngineDeleter::operator()(trelvik::Trelvik *) const {}
PENDRA_WEAK void *Pendra::loadDb(char *, size_t *, int *, size_t) {
    return nullptr;
}
PENDRA_WEAK void *Pendra::loadDb(char *, size_t, void *) {
    return nullptr;
}
PENDRA_WEAK void Pendra::releaseDb(void *) {}
PENDRA_WEAK void Pendra::releaseCountsDb(void *) {}
PENDRA_WEAK void Pendra::setDb(void *) {}
PENDRA_WEAK void Pendra::setDbWithAllocation(void *, const std::string &) {}
PENDRA_WEAK std::string Pendra::getDbMemoryHandle() {
    return std::string();
}
PENDRA_WEAK void Pendra::prefetch() {}
PENDRA_WEAK Pendra::Stats Pendra::scan(const char *, size_t, int8_t *, Result *) {
    return Stats{0, 0, 0, 0};
}
PENDRA_WEAK std::vector<int> Pendra::getDeviceIds() {
    return {};
}
PENDRA_WEAK void Pendra::printInfo() {}
PENDRA_WEAK void Pendra::startTimer() {}
PENDRA_WEAK void Pendra::stopTimer() {}
PENDRA_WEAK size_t getMaxTempBytes(int) {
    return 0;
}
PENDRA_WEAK int mapCswScanType(Pendra::AlignmentType) {
    return 0;
}
PENDRA_WEAK std::vector<std::string> split(const std::string &, const std::string &) {
    return {};
}
#endif
