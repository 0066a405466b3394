/*
 * Polls from a thread of its own for the dialog windows of one process, records each one and
 * presses a button on it. Each pass collects the visible top-level dialogs, then reads the
 * children of those not yet handled. The recorded boxes are shared with the calling thread under
 * m_lock, and the process id and button are atomics, so both can be changed while the thread runs.
 */
#include "MessageBoxWatcher.h"

#include <algorithm>

namespace nvtest {

namespace {
std::wstring ClassOf(HWND w)
{
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return cls;
}

std::wstring TextOf(HWND w)
{
    // The text the system keeps for the window, read without a message: the
    // box may belong to another process or to a thread that is busy, and a
    // message that is not answered in time, on a busy machine, gave no text.
    wchar_t buf[4096] = {};
    InternalGetWindowText(w, buf, 4096);
    return buf;
}

struct ChildScan {
    std::wstring text;
    std::vector<std::pair<int, std::wstring>> buttons;
};

BOOL CALLBACK OnChild(HWND w, LPARAM lp)
{
    auto* scan = reinterpret_cast<ChildScan*>(lp);
    std::wstring cls = ClassOf(w);
    if (_wcsicmp(cls.c_str(), L"Static") == 0) {
        std::wstring t = TextOf(w);
        // The first Static with text wins, since the one that holds a message box's icon has none.
        if (!t.empty() && scan->text.empty())
            scan->text = t;
    } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
        scan->buttons.emplace_back(GetDlgCtrlID(w), TextOf(w));
    }
    return TRUE;
}

struct TopScan {
    DWORD pid;
    std::vector<HWND> boxes;
};

BOOL CALLBACK OnTop(HWND w, LPARAM lp)
{
    auto* scan = reinterpret_cast<TopScan*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == scan->pid && IsWindowVisible(w) && ClassOf(w) == L"#32770")
        scan->boxes.push_back(w);
    return TRUE;
}
} // namespace

MessageBoxWatcher::MessageBoxWatcher(DWORD pid, int button) : m_pid(pid), m_button(button)
{
    // Started in the body, when all the members that Run uses have been initialised.
    m_thread = std::thread([this] { Run(); });
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    // The flag must be set before the join, or Run would never leave its loop. The wait is about
    // one scan and one 25 ms sleep.
    m_stop = true;
    m_thread.join();
}

std::vector<SeenBox> MessageBoxWatcher::Boxes() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_boxes;
}

bool MessageBoxWatcher::WaitFor(size_t count, DWORD ms) const
{
    DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_boxes.size() >= count)
                return true;
        }
        // The unsigned difference stays right when the tick count wraps to zero.
        if (GetTickCount() - start > ms)
            return false;
        Sleep(20);
    }
}

void MessageBoxWatcher::Run()
{
    while (!m_stop) {
        Scan();
        Sleep(25);
    }
}

void MessageBoxWatcher::Scan()
{
    TopScan top{m_pid, {}};
    EnumWindows(OnTop, reinterpret_cast<LPARAM>(&top));
    for (HWND box : top.boxes) {
        if (std::find(m_handled.begin(), m_handled.end(), box) != m_handled.end())
            continue;
        ChildScan kids;
        EnumChildWindows(box, OnChild, reinterpret_cast<LPARAM>(&kids));
        // The box is not marked as handled here, so the next pass looks at it again.
        if (kids.buttons.empty())
            continue; // not laid out yet
        SeenBox seen{TextOf(box), kids.text, {}};
        // The first button found is the fallback: with m_button at IDOK, a box that has only Yes
        // and No gets whichever was enumerated first.
        int press = kids.buttons.front().first;
        for (auto& b : kids.buttons) {
            seen.buttons.push_back(b.second);
            if (b.first == m_button)
                press = b.first;
        }
        {
            // The box is recorded before its button is pressed, so it is already in the list when
            // its process goes on. m_handled needs no lock because only this thread uses it.
            std::lock_guard<std::mutex> g(m_lock);
            m_boxes.push_back(seen);
        }
        m_handled.push_back(box);
        // Posted instead of sent, so a busy box cannot hold up the watcher. It may still be open
        // at the next pass, and m_handled keeps it from being recorded twice.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
    }
    // Forget boxes that are gone, so a new box reusing a handle is seen.
    m_handled.erase(std::remove_if(m_handled.begin(), m_handled.end(),
                                   [](HWND w) { return !IsWindow(w); }),
                    m_handled.end());
}

std::string Seen(const std::vector<SeenBox>& boxes)
{
    std::wstring seen;
    for (const auto& b : boxes)
        seen += b.caption + L": " + b.text + L"\n";
    return Narrow(seen);
}

} // namespace nvtest
