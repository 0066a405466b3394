#pragma once
// The front end's skin: where the skin images lie, loading one PNG file into
// a 32-bit bitmap, and the factories that make the library's buttons, labels
// and the progress bar with the front end's look.

#include "Controls.h"
#include "Graphics.h"
#include "LmButton.h"
#include "LmLabel.h"
#include "StringList.h"
#include "SysTypes.h"

#include <string>

class MyProgressBar;

// The program file's folder (with its trailing backslash) + "ImageResource\".
UnicodeString GetImageResourceFolder();
// GetImageResourceFolder() + "progress_bar\".
std::wstring GetProgressBarImageFolder();

// Loads a PNG file into `bitmap` as pf32bit over opaque black. When the
// result has no width or height (a missing or unreadable file leaves the
// bitmap empty) it says "Can not load <path>" in a box captioned "LoadPng";
// the caller goes on either way. GDI+ must have been started. Each file is
// decoded once per process while it keeps its time and size.
void LoadPng(const wchar_t* path, TBitmap* bitmap);

// Starts decoding every skin image on a thread of its own, so that LoadPng
// later only copies what is decoded. LoadPng waits for it to finish. GDI+
// must have been started.
void PrefetchSkinImages();

// Makes a skinned button owned by and placed on `form`, stored in `button`
// at once. `filenameVec` holds exactly four image paths, Raised, Sunken,
// Hovered and Disabled; an empty path leaves that state to the fallback.
// The button borrows `backdrop` as its background. A null caption or hint
// is not set.
void CreateSkinButton(TWinControl* form, TBitmap* backdrop, LmButton*& button, int left, int top,
                      TStringList* filenameVec, const wchar_t* caption, const wchar_t* hint);

// An auto-sized, transparent, glow-free label in Arial on `window`.
LmLabel* CreateSkinLabel(TWinControl* window, const UnicodeString& text);

// The skinned progress bar on `window`; its height comes from its track image.
MyProgressBar* CreateSkinProgressBar(TWinControl* window, int left, int top, int width);
