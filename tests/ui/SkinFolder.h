#pragma once
// The skin image folder beside the test executable ("ImageResource\"), made
// fresh for one test: filled with a copy of the shipped images or with small
// PNG files a test draws, and taken away again at the end (a folder that was
// there before is set aside and put back). GDI+ runs while it exists.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

// Copies a folder tree (both paths with a trailing backslash).
bool CopyTree(const std::wstring& from, const std::wstring& to);

class SkinFolder {
public:
    SkinFolder();
    ~SkinFolder();
    SkinFolder(const SkinFolder&) = delete;
    SkinFolder& operator=(const SkinFolder&) = delete;

    // ExeDir() + "ImageResource\".
    const std::wstring& Path() const { return m_path; }
    bool Ready() const { return m_bReady; }

    // Copies every shipped skin image into the folder.
    bool CopyShipped() const;
    // The shipped images' folder, with a trailing backslash.
    static std::wstring ShippedPath();

    // Writes a PNG of straight (not premultiplied) 0xAARRGGBB pixels, row by
    // row from the top, under a path relative to the folder.
    bool WritePng(const std::wstring& relative, int width, int height,
                  const std::vector<uint32_t>& argb) const;
    // The same, one colour throughout.
    bool WritePng(const std::wstring& relative, int width, int height, uint32_t argb) const;

private:
    std::wstring m_path;
    std::wstring m_saved;
    ULONG_PTR m_gdiplusToken = 0;
    bool m_bReady = false;
};

} // namespace uitest
