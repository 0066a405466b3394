#include "SkinFolder.h"

#include "TestUtil.h"

#include <gdiplus.h>

namespace uitest {

namespace {

// GDI+'s built-in PNG encoder.
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3,
                           {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

} // namespace

bool CopyTree(const std::wstring& from, const std::wstring& to)
{
    if (!nvtest::MakeDirs(to))
        return false;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((from + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + name + L"\\", to + name + L"\\") && ok;
        else
            ok = CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return ok;
}

SkinFolder::SkinFolder()
{
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &in, nullptr);
    m_path = nvtest::ExeDir() + L"ImageResource\\";
    const std::wstring bare = m_path.substr(0, m_path.size() - 1);
    if (GetFileAttributesW(bare.c_str()) != INVALID_FILE_ATTRIBUTES) {
        m_saved = bare + L".saved-" + std::to_wstring(GetCurrentProcessId());
        if (!MoveFileW(bare.c_str(), m_saved.c_str())) {
            m_saved.clear();
            return;
        }
    }
    m_bReady = nvtest::MakeDirs(m_path);
}

SkinFolder::~SkinFolder()
{
    nvtest::RemoveTree(m_path);
    if (!m_saved.empty())
        MoveFileW(m_saved.c_str(), m_path.substr(0, m_path.size() - 1).c_str());
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

std::wstring SkinFolder::ShippedPath()
{
    return nvtest::HostFolder(NV_SHIPPED_IMAGES);
}

bool SkinFolder::CopyShipped() const { return CopyTree(ShippedPath(), m_path); }

bool SkinFolder::WritePng(const std::wstring& relative, int width, int height,
                          const std::vector<uint32_t>& argb) const
{
    using namespace Gdiplus;
    if (static_cast<size_t>(width) * height != argb.size())
        return false;
    const std::wstring file = m_path + relative;
    const size_t cut = file.find_last_of(L'\\');
    nvtest::MakeDirs(file.substr(0, cut));
    std::vector<uint32_t> pixels = argb;
    GpBitmap* image = nullptr;
    if (DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                              reinterpret_cast<BYTE*>(pixels.data()),
                                              &image) != Ok)
        return false;
    const bool ok = DllExports::GdipSaveImageToFile(image, file.c_str(), &kPngEncoder, nullptr) == Ok;
    DllExports::GdipDisposeImage(image);
    return ok;
}

bool SkinFolder::WritePng(const std::wstring& relative, int width, int height, uint32_t argb) const
{
    return WritePng(relative, width, height,
                    std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

} // namespace uitest
