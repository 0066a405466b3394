#pragma once
// Watches for message boxes (dialog windows of class "#32770") of one
// process, records caption and text and presses a button, so a test can
// assert on what the user would see without blocking.

#include "TestUtil.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nvtest {

struct SeenBox {
    std::wstring caption;
    std::wstring text;
    std::vector<std::wstring> buttons;
};

// The boxes as "caption: text" lines, for a failure's message.
std::string Seen(const std::vector<SeenBox>& boxes);

class MessageBoxWatcher {
public:
    // Watches the given process (this one by default); presses `button`
    // (IDOK, IDYES, IDNO, ...) on every box, or the first button when the box
    // has no such button.
    explicit MessageBoxWatcher(DWORD pid = GetCurrentProcessId(), int button = IDOK);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    void SetPid(DWORD pid) { m_pid = pid; }
    void SetButton(int button) { m_button = button; }
    std::vector<SeenBox> Boxes() const;
    // Waits until at least `count` boxes were seen, up to `ms` milliseconds.
    bool WaitFor(size_t count, DWORD ms = kHangMs) const;

private:
    void Run();
    void Scan();

    std::atomic<DWORD> m_pid;
    std::atomic<int> m_button;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<SeenBox> m_boxes;
    std::vector<HWND> m_handled;
    std::thread m_thread;
};

} // namespace nvtest
