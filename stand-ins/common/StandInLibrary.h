#pragma once
// Shared by the stand-in DLLs: answers read from "<Name>.ini" beside the DLL
// (section [<Name>], numbers in decimal or 0x-hex, read at each call) and,
// while that file exists, a log of every call in "<Name>.log" beside it.

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace standin {

class LibraryConfig {
public:
    explicit LibraryConfig(const wchar_t* name) : m_name(name) {}

    // Called from DllMain with the DLL's own module handle.
    void SetModule(HMODULE self) { m_self = self; }

    std::wstring Beside(const std::wstring& file) const
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(m_self, path, MAX_PATH);
        std::wstring p = path;
        return p.substr(0, p.find_last_of(L"\\/") + 1) + file;
    }

    bool Configured() const
    {
        return GetFileAttributesW(Beside(m_name + L".ini").c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    uint32_t Answer(const wchar_t* key, uint32_t def) const
    {
        wchar_t buf[64] = {};
        GetPrivateProfileStringW(m_name.c_str(), key, L"", buf, 64,
                                 Beside(m_name + L".ini").c_str());
        if (!buf[0])
            return def;
        return static_cast<uint32_t>(wcstoul(buf, nullptr, 0));
    }

    void Log(const char* format, ...) const
    {
        if (!Configured())
            return;
        char line[256];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        FILE* f = _wfopen(Beside(m_name + L".log").c_str(), L"ab");
        if (f) {
            fprintf(f, "%s\n", line);
            fclose(f);
        }
    }

private:
    std::wstring m_name;
    HMODULE m_self = nullptr;
};

} // namespace standin
