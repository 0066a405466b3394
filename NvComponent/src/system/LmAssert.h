#pragma once
// The program's one assertion: always active, also in the shipped build.
// It guards internal invariants and call order only; conditions that come
// from outside (files, registry, input) must never reach it.

namespace lm {
// Shows "Assertion failed: <expr>, file <file>, line <n>" in a message box
// titled with the program's file name and ends the process with exit code 3.
[[noreturn]] void AssertFailed(const char* expr, const char* file, int line);

// Where the text goes instead of the box, for a program run with nobody at
// the screen; null (the default) shows the box. The exit code stays 3.
using AssertSink = void (*)(const char* text);
void SetAssertSink(AssertSink sink);
}

#define LM_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::lm::AssertFailed(#expr, __FILE__, __LINE__))
