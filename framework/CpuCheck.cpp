// The CPU check of the executable. Release builds target x86-64-v3 (AVX2, FMA,
// BMI2 ...): on an older CPU the first such instruction would end the process
// with an illegal-instruction signal and no word why. This file is compiled
// for the baseline x86-64 (see CMakeLists.txt) and runs before every other
// static initialiser, so the check itself never needs the features it tests.
#include "CpuCheck.h"

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdlib>
#include <cstring>

namespace {
const char *const requiredFeatures[] = {"avx", "avx2", "bmi", "bmi2", "fma", "f16c", "lzcnt", "movbe"};

#if defined(__x86_64__) || defined(__i386__)
// One CPUID bit: leaf, register (0 EBX, 1 ECX, 2 EDX) and bit number.
struct CpuBit {
    const char *feature;
    unsigned int leaf;
    int reg;
    int bit;
};
const CpuBit cpuBits[] = {
    {"avx", 1, 1, 28},
    {"avx2", 7, 0, 5},
    {"bmi", 7, 0, 3},
    {"bmi2", 7, 0, 8},
    {"fma", 1, 1, 12},
    {"f16c", 1, 1, 29},
    {"lzcnt", 0x80000001u, 1, 5},
    {"movbe", 1, 1, 22},
};

bool cpuidBit(unsigned int leaf, int reg, int bit) {
    unsigned int r[4] = {0, 0, 0, 0}; // eax, ebx, ecx, edx
    if (__get_cpuid_max(leaf & 0x80000000u, nullptr) < leaf) {
        return false;
    }
    __cpuid_count(leaf, 0, r[0], r[1], r[2], r[3]);
    return (r[reg + 1] >> bit) & 1u;
}

// AVX state (XMM and YMM registers) saved by the operating system.
bool osSavesAvxState() {
    if (!cpuidBit(1, 1, 27)) { // OSXSAVE
        return false;
    }
    unsigned int eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (eax & 0x6u) == 0x6u;
}
#endif

bool cpuHas(const char *feature) {
#if defined(__x86_64__) || defined(__i386__)
    for (const CpuBit &b : cpuBits) {
        if (strcmp(feature, b.feature) == 0) {
            const bool needsAvxState = strcmp(feature, "avx") == 0 || strcmp(feature, "avx2") == 0 ||
                                       strcmp(feature, "fma") == 0 || strcmp(feature, "f16c") == 0;
            return cpuidBit(b.leaf, b.reg, b.bit) && (!needsAvxState || osSavesAvxState());
        }
    }
#endif
    (void)feature;
    return true;
}

void writeAll(const char *text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

#if defined(QUELMO_NEEDS_X86_64_V3)
// Priority 101: before the default-priority initialisers of every other file,
// which the compiler may already have vectorised.
__attribute__((constructor(101))) void checkCpuAtStart() {
    const char *missing = CpuCheck::firstMissingFeature(cpuHas);
    if (missing != nullptr) {
        writeAll("This quelmo binary needs a CPU with the x86-64-v3 instruction set (AVX2, FMA, BMI2); "
                 "this CPU lacks ");
        writeAll(missing);
        writeAll("\n");
        _exit(EXIT_FAILURE);
    }
}
#endif
} // namespace

const char *CpuCheck::firstMissingFeature(bool (*has)(const char *feature)) {
    for (const char *feature : requiredFeatures) {
        if (!has(feature)) {
            return feature;
        }
    }
    return nullptr;
}
