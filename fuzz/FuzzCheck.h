#pragma once

#include <cstdio>
#include <cstdlib>

// A property of the code under test that must hold for every input. A broken
// one ends the run the way a sanitizer report does, so libFuzzer keeps the
// input that broke it.
#define FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                           \
        if (!(condition)) {                                                                                        \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", #condition, __FILE__, __LINE__);              \
            std::abort();                                                                                          \
        }                                                                                                          \
    } while (false)
