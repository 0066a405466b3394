#include "LmAssert.h"

#include <windows.h>

#include <string>

namespace lm {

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
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    MessageBoxA(nullptr, text.c_str(), name, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(3);
}

} // namespace lm
