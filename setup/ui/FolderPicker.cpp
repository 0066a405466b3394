/*
 * Shows the shell's folder dialog and turns the chosen item into a path, with an empty result for
 * an item that has none.
 */
#include "FolderPicker.h"

#include <shlobj.h>

std::wstring (*pfnPickFolder)(HWND owner, const wchar_t* title) = &PickFolder;

std::wstring PickFolder(HWND owner, const wchar_t* title)
{
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.pszDisplayName = displayName;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST idl = SHBrowseForFolderW(&bi);
    if (!idl)
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListW(idl, path) != FALSE;
    // The shell hands the list to the caller, who must free it.
    CoTaskMemFree(idl);
    return named ? std::wstring(path) : std::wstring();
}
