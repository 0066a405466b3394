/*
 * Checks that a restart request goes out with the shutdown privilege enabled and that the
 * privilege is disabled again afterwards, all without restarting the machine. ShutdownSeam points
 * pfnInitiateSystemShutdown at RecordShutdown, which stores each request in g_calls and replies
 * with g_answer. PrivilegeState reads the real process token, so the tests change and observe the
 * privileges of their own process. The case without the privilege runs in a child process, because
 * a privilege removed from a token cannot be put back.
 */
#include "PowerMgr.h"

#include "ChildCase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// State of a privilege in this process's token: -1 not held, 0 held but
// disabled, 1 enabled.
int PrivilegeState(const char* name)
{
    // A failed lookup or token query also gives -1, the same as a privilege that is not held.
    LUID luid{};
    if (!LookupPrivilegeValueA(nullptr, name, &luid))
        return -1;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return -1;
    DWORD size = 0;
    // With no buffer this call fails by design and only reports the needed size.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buf(size ? size : 1);
    int state = -1;
    if (GetTokenInformation(token, TokenPrivileges, buf.data(), size, &size)) {
        auto* tp = reinterpret_cast<TOKEN_PRIVILEGES*>(buf.data());
        for (DWORD i = 0; i < tp->PrivilegeCount; ++i) {
            const LUID& l = tp->Privileges[i].Luid;
            // Attributes is a set of flags, so the enabled bit is masked out rather than compared
            // with the whole value.
            if (l.LowPart == luid.LowPart && l.HighPart == luid.HighPart)
                state = (tp->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) ? 1 : 0;
        }
    }
    CloseHandle(token);
    return state;
}

// Records restart requests instead of restarting the machine.
struct ShutdownCall {
    bool machineNull, messageNull;
    DWORD timeout;
    BOOL force, reboot;
    int privilegeDuringCall;
};
std::vector<ShutdownCall> g_calls;
BOOL g_answer = TRUE;

BOOL WINAPI RecordShutdown(LPSTR machine, LPSTR message, DWORD timeout, BOOL force, BOOL reboot)
{
    // The privilege is sampled inside the call, since a look after RebootSystem returns would find
    // it disabled again.
    g_calls.push_back({machine == nullptr, message == nullptr, timeout, force, reboot,
                       PrivilegeState("SeShutdownPrivilege")});
    return g_answer;
}

// Holds the replacement for one scope and restores the saved pointer even when an ASSERT leaves
// the test early. Construction empties g_calls, so each seam counts only its own requests.
class ShutdownSeam {
public:
    explicit ShutdownSeam(BOOL answer) : m_saved(pfnInitiateSystemShutdown)
    {
        g_calls.clear();
        g_answer = answer;
        pfnInitiateSystemShutdown = RecordShutdown;
    }
    ~ShutdownSeam() { pfnInitiateSystemShutdown = m_saved; }

private:
    InitiateSystemShutdownFn m_saved;
};

} // namespace

TEST(PowerMgr, RestartIsAskedWithPrivilegeEnabledOnlyForTheRequest)
{
    ASSERT_TRUE(IsWinNT());
    // Starting from disabled means that a 1 recorded during the call can only come from
    // RebootSystem itself.
    ASSERT_TRUE(DisableShutdownPrivilege());
    ASSERT_EQ(0, PrivilegeState("SeShutdownPrivilege"));
    // The refused request matters too: RebootSystem must return false and still disable the
    // privilege.
    for (BOOL answer : {TRUE, FALSE}) {
        ShutdownSeam seam(answer);
        EXPECT_EQ(answer != FALSE, RebootSystem());
        ASSERT_EQ(1u, g_calls.size());
        const ShutdownCall& c = g_calls[0];
        EXPECT_TRUE(c.machineNull);
        EXPECT_TRUE(c.messageNull);
        EXPECT_EQ(0u, c.timeout);
        EXPECT_FALSE(c.force);
        EXPECT_TRUE(c.reboot);
        EXPECT_EQ(1, c.privilegeDuringCall) << "privilege enabled while the restart is asked";
        EXPECT_EQ(0, PrivilegeState("SeShutdownPrivilege")) << "and disabled again afterwards";
    }
}

TEST(PowerMgr, PrivilegeFunctionsReportWhatTheTokenAllows)
{
    ASSERT_TRUE(EnableShutdownPrivilege());
    EXPECT_EQ(1, PrivilegeState("SeShutdownPrivilege"));
    ASSERT_TRUE(DisableShutdownPrivilege());
    EXPECT_EQ(0, PrivilegeState("SeShutdownPrivilege"));
    // A name the system does not know, and a privilege this token lacks.
    EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", nullptr));
    // Some accounts do hold this privilege, so the check runs only where the token lacks it.
    if (PrivilegeState("SeCreateTokenPrivilege") == -1) {
        EXPECT_FALSE(EnablePrivilege("SeCreateTokenPrivilege", nullptr));
    }
}

// A process whose token no longer holds the shutdown privilege, as for a user
// without the right to shut down.
NV_CHILD_CASE(reboot_without_privilege)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return 10;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid);
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
    // The token is read back because the result of the adjustment is not looked at above.
    if (PrivilegeState("SeShutdownPrivilege") != -1)
        return 11;  // the token kept it: the case cannot be set up here
    ShutdownSeam seam(TRUE);
    const bool result = RebootSystem();
    if (result)
        return 1;
    if (!g_calls.empty())
        return 2;
    return 0;
}

TEST(PowerMgr, WithoutThePrivilegeNoRestartIsAsked)
{
    nvtest::ChildProcess child;
    ASSERT_TRUE(child.Start("reboot_without_privilege"));
    const DWORD code = child.Wait();
    if (code == 11)
        GTEST_SKIP() << "this system cannot remove a privilege from a token";
    EXPECT_EQ(0u, code) << "1: reported success, 2: restart asked";
}
