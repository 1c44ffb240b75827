#pragma once

// A broken promise is a crash the fuzzer keeps: it prints what was promised and
// aborts, so that the input that broke it is saved and can be replayed.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

[[gnu::format(printf, 2, 3)]] inline void promise(bool kept, const char *format, ...)
{
    if (kept)
        return;
    std::va_list args;
    va_start(args, format);
    std::fputs("broken promise: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}
