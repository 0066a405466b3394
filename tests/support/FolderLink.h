#pragma once
// Real folder links for the tests of code that must never reach through one.
// Wine 8 makes neither junctions nor symbolic links itself, but shows a
// symbolic link of the host's file system to a folder as a folder with
// FILE_ATTRIBUTE_REPARSE_POINT; the host's own ln and rm make and remove
// one (Wine starts a host program like any other). Wine cannot remove such a
// link alone either: its RemoveDirectory and DeleteFile act on the target.

#include <string>

namespace nvtest {

// A symbolic link at `link` (its folder must exist) to the folder `target`,
// both paths of the prefix. True when the program sees it as a link.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);
// True when the program sees a link (a reparse point) at `path`.
bool IsLink(const std::wstring& path);
// Removes the link itself, never what it points to. True when it is gone.
bool RemoveFolderLink(const std::wstring& link);

// A symbolic link at `link` to the file `target`, which must exist while the
// link is made and removed: Wine shows such a link as the file itself, and
// once the file is gone, nothing at all (a dangling link) while a write to
// its name still creates the file behind it. True when the link is there.
bool MakeFileLink(const std::wstring& link, const std::wstring& target);
bool RemoveFileLink(const std::wstring& link);

// A folder outside everything the code under test may touch, for a link to
// point to: a canary file and a folder of its own with another (so that a
// walk through the link has somewhere to go), or nothing when `empty`.
struct LinkTarget {
    explicit LinkTarget(const std::wstring& folder, bool empty = false);
    // Both canaries are still there.
    bool Intact() const;
    std::wstring path;  // with a trailing backslash
};

// A link for the length of a test.
class FolderLink {
public:
    FolderLink(const std::wstring& link, const std::wstring& target)
        : m_link(link), m_bMade(MakeFolderLink(link, target))
    {
    }
    ~FolderLink() { RemoveFolderLink(m_link); }
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;
    bool Made() const { return m_bMade; }

private:
    std::wstring m_link;
    bool m_bMade;
};

} // namespace nvtest
