// The service-platform component's program: a COM local server of the
// component's class id whose objects offer nothing but IUnknown. Started by
// COM with "-Embedding" it serves until its last object is released (or
// 30 s pass without one); started otherwise (as the program named by
// "EXEPATH") it registers itself and ends. Every start is recorded as
// configured in QrtpServer.ini beside it (see StandInCommon.h).

#include "../common/StandInCommon.h"
#include "QrtpRegistration.h"

#include <objbase.h>

namespace {

HANDLE g_noObjects = nullptr;
LONG g_objects = 0;
const DWORD kIdleMs = 30000;

void ObjectGone()
{
    if (InterlockedDecrement(&g_objects) == 0)
        SetEvent(g_noObjects);
}

class PlatformObject : public IUnknown {
public:
    PlatformObject() { InterlockedIncrement(&g_objects); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) {
            delete this;
            ObjectGone();
        }
        return left;
    }

private:
    virtual ~PlatformObject() = default;
    LONG m_refs = 1;
};

class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        PlatformObject* object = new PlatformObject();
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Calls arrive on COM's own threads (multithreaded apartment); the main
// thread only waits until the last object is gone.
int Serve()
{
    g_noObjects = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    static Factory factory;
    CLSID clsid;
    CLSIDFromString(qrtp::kClassId, &clsid);
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                       &cookie);
    if (SUCCEEDED(hr)) {
        // Nobody came for an object within the idle time: end instead of
        // lingering.
        while (WaitForSingleObject(g_noObjects, kIdleMs) == WAIT_TIMEOUT && g_objects > 0) {
        }
        CoRevokeClassObject(cookie);
    }
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::wstring cmd = GetCommandLineW();
    if (cmd.find(L"Embedding") != std::wstring::npos) {
        standin::AppendStartRecord(standin::ReadIni(standin::OwnConfigFile(), L"StandIn", L"Record"));
        return Serve();
    }
    int code = standin::RecordAndRunOn();
    qrtp::Register(standin::OwnFolder());
    return code;
}
