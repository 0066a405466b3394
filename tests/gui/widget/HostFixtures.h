#pragma once
// Fixtures of the hosting-control tests: a shown top-level form to put
// controls on, message pumping and bitmaps of one colour.

#include "Forms.h"
#include "WidgetFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>

namespace widgettest {

// Runs the thread's message loop until `done` answers true or `ms` pass.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        Sleep(10);
    }
}

// Whether the window has a part waiting to be repainted.
inline bool NeedsPaint(HWND hwnd) { return GetUpdateRect(hwnd, nullptr, FALSE) != FALSE; }

// A borderless form of 300 x 200 at 100,100 on top of everything, shown.
struct HostFixture : ::testing::Test {
    void SetUp() override
    {
        form.reset(new TCustomForm(nullptr));
        form->SetBounds(100, 100, 300, 200);
        form->Show();
        SetWindowPos(form->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        UpdateWindow(form->GetHandle());
    }
    void TearDown() override { form.reset(); }

    std::unique_ptr<TCustomForm> form;
};

inline LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

} // namespace widgettest
