/*
 * Builds the failure text, gives it to the sink or shows it in a box, and ends the process either
 * way.
 */
#include "LmAssert.h"

#include <windows.h>

#include <string>

namespace lm {

namespace {
AssertSink g_sink = nullptr;
} // namespace

void SetAssertSink(AssertSink sink)
{
    g_sink = sink;
}

void AssertFailed(const char* expr, const char* file, int line)
{
    std::string text = "Assertion failed: ";
    text += expr;
    text += ", file ";
    text += file;
    text += ", line ";
    text += std::to_string(line);

    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Moves past each separator, so "C:\App\tool.exe" leaves "tool.exe" as the title.
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    if (g_sink)
        g_sink(text.c_str());
    else
        MessageBoxA(nullptr, text.c_str(), name, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    // Reached after a returning sink too, which keeps the noreturn promise.
    ExitProcess(3);
}

} // namespace lm
