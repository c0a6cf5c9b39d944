// The CPU check of the executable. Release builds target x86-64-v3 (AVX2, FMA,
// BMI2 ...): on an older CPU the first such instruction would end the process
// with an illegal-instruction signal and no word why. This file is compiled
// for the baseline x86-64 (see CMakeLists.txt) and runs before every other
// static initialiser, so the check itself never needs the features it tests.
#include "CpuCheck.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
const char *const requiredFeatures[] = {"avx", "avx2", "bmi", "bmi2", "fma", "f16c", "lzcnt", "movbe"};

bool cpuHas(const char *feature) {
#if defined(__x86_64__) || defined(__i386__)
    // __builtin_cpu_supports needs a literal argument.
#define QUELMO_CPU_FEATURE(name)                                                                                       \
    if (strcmp(feature, name) == 0) return __builtin_cpu_supports(name);
    QUELMO_CPU_FEATURE("avx")
    QUELMO_CPU_FEATURE("avx2")
    QUELMO_CPU_FEATURE("bmi")
    QUELMO_CPU_FEATURE("bmi2")
    QUELMO_CPU_FEATURE("fma")
    QUELMO_CPU_FEATURE("f16c")
    QUELMO_CPU_FEATURE("lzcnt")
    QUELMO_CPU_FEATURE("movbe")
#undef QUELMO_CPU_FEATURE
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
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
#endif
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
