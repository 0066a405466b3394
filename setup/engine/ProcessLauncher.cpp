/*
 * Starts outside programs and queries the QRTP component. The three start-up runs build a path
 * from the program folder and go through RunProgram, which converts the command line to ANSI,
 * moves the process's current directory, creates the process and, if asked, waits while sent
 * messages are still answered. Failures to start are reported through ShowPlainBox, so a silent
 * run logs them.
 */
#include "ProcessLauncher.h"

#include "SysUtils.h"

#include "PlainBox.h"
#include "Registry.h"

#include <windows.h>
#include <objbase.h>

#include <cwchar>
#include <memory>
#include <vector>

namespace {

const wchar_t kCreateFailedFormat[] = L"CreateProcess failed (%d).\n";
const wchar_t kErrorCaption[] = L"Error";
const wchar_t kSetupHelperName[] = L"SetupHelper.exe";
const wchar_t kNvio2InstallerPath[] = L"DrvResource\\NVIO2\\InstDrv.exe";
const wchar_t kNvio2InstallerArgs[] = L" -i";
const wchar_t kQrtpInstallerPath[] = L"DrvResource\\QRTP\\qrIns.exe";
const wchar_t kQrtpKey[] = L"\\SOFTWARE\\NORVIK\\QRTP";
const wchar_t kQrtpExePathValue[] = L"EXEPATH";
const wchar_t kQrtpServerClassId[] = L"{9D14B6E3-72C8-4A05-B3F9-28E6C1D4A0B2}";

const int kAnsiBufferBytes = 260;
const DWORD kStartPauseMs = 200;

// Converts to the ANSI code page into a buffer of 260 bytes; 0, or the error
// when the text does not fit or holds characters the code page cannot
// represent: a cut or best-fit path could name another program or folder.
DWORD ToAnsiBuffer(const UnicodeString& text, char (&buf)[kAnsiBufferBytes])
{
    buf[0] = '\0';
    // A zero length makes WideCharToMultiByte fail, so empty text is settled here as a success.
    if (text.empty())
        return 0;
    BOOL lossy = FALSE;
    // The explicit length leaves the output without a terminator; offering only 259 bytes keeps
    // room for the one added below.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                static_cast<int>(text.size()), buf, kAnsiBufferBytes - 1, nullptr,
                                &lossy);
    if (n <= 0 || lossy) {
        buf[0] = '\0';
        return n <= 0 ? ERROR_FILENAME_EXCED_RANGE : ERROR_NO_UNICODE_TRANSLATION;
    }
    buf[n] = '\0';
    return 0;
}

void ShowCreateFailed(DWORD error)
{
    wchar_t text[64] = {};
    std::swprintf(text, sizeof(text) / sizeof(text[0]), kCreateFailedFormat,
                  static_cast<int>(error));
    ShowPlainBox(text, kErrorCaption);
}

} // namespace

DWORD WaitAnsweringSentMessages(HANDLE object, DWORD ms)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (ms != INFINITE) {
            // Every sent message ends the wait early, so the remaining time is counted from the
            // start: of 500 ms with 200 spent, 300 are left. Once the time is used up, 0 turns the
            // wait into a single poll.
            const ULONGLONG spent = GetTickCount64() - start;
            left = spent >= ms ? 0 : static_cast<DWORD>(ms - spent);
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_SENDMESSAGE);
        // With one handle, this value means a message arrived; the object's signal, a timeout or a
        // failure goes back to the caller.
        if (result != WAIT_OBJECT_0 + 1)
            return result;
        // Delivers the messages sent to this thread's windows; nothing
        // posted is taken from the queue.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

int RunProgram(const UnicodeString& path, const UnicodeString& args, bool wait, bool show)
{
    // Quotes, space and arguments share the 259 bytes: in a single-byte code page a 200-character
    // path leaves 56 for the arguments.
    UnicodeString commandLine = L"\"" + path + L"\" " + args;
    UnicodeString folder = path.substr(0, path.find_last_of(L"\\:") + 1);

    char command[kAnsiBufferBytes];
    char directory[kAnsiBufferBytes];
    DWORD commandError = ToAnsiBuffer(commandLine, command);
    if (ToAnsiBuffer(folder, directory) == 0)
        SetCurrentDirectoryA(directory);
    if (commandError != 0) {
        ShowCreateFailed(commandError);
        return 1;
    }

    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show ? SW_SHOWNORMAL : SW_HIDE;
    PROCESS_INFORMATION pi{};
    // Without an application name, the program is taken from the quoted start of the command line,
    // so spaces in its path do no harm. The null directory lets the child inherit the current
    // directory set above.
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        ShowCreateFailed(GetLastError());
        return 1;
    }
    Sleep(kStartPauseMs);
    if (wait) {
        WaitAnsweringSentMessages(pi.hProcess, INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(pi.hProcess, &exitCode);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

void RunSetupHelper()
{
    UnicodeString folder = ProgramFolderW();
    RunProgram(folder + kSetupHelperName, folder, true, false);
}

void InstallNVIO2Driver()
{
    RunProgram(ProgramFolderW() + kNvio2InstallerPath, kNvio2InstallerArgs, true,
               false);
}

void InstallQRTP()
{
    RunProgram(ProgramFolderW() + kQrtpInstallerPath, UnicodeString(), true, false);
}

bool IsQRTPServerAvailable()
{
    CLSID clsid;
    if (FAILED(CLSIDFromString(kQrtpServerClassId, &clsid)))
        return false;
    IUnknown* object = nullptr;
    // Only a server in its own process counts. Creating the object may start that server, so the
    // reference is released at once.
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&object))) ||
        !object)
        return false;
    object->Release();
    return true;
}

UnicodeString GetQRTPExePath()
{
    // The smart pointer also frees the registry object when ReadString raises.
    std::unique_ptr<TRegistry> reg(new TRegistry());
    reg->SetRootKey(HKEY_LOCAL_MACHINE);
    reg->OpenKey(kQrtpKey, false);
    return reg->ReadString(kQrtpExePathValue);
}
