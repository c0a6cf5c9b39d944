// Entry point of the quelmo executable; dispatch lives in Application.cpp and
// the product globals in Quelmo.cpp.
#include "Application.h"

int main(int argc, const char **argv) {
    return applicationMain(argc, argv);
}
