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

#include <cstdint>
#include <string>

class MyProgressBar;

// The program file's folder (with its trailing backslash) + "ImageResource\".
UnicodeString GetImageResourceFolder();
// GetImageResourceFolder() + "progress_bar\".
std::wstring GetProgressBarImageFolder();

// Loads a PNG file into `bitmap` as pf32bit over opaque black. When the
// result has no width or height (a missing or unreadable file leaves the
// bitmap empty) it says "Can not load <path>" in a box captioned "LoadPng",
// once per file: several buttons and states share a file, and one box says
// all there is to say. A file that loads again may be reported again later.
// The caller goes on either way. GDI+ must have been started. Each file is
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

// What a plain button face shows besides its caption.
enum class PlainGlyph { None, Cross, Bar, Dots };

// The skin's pictures of one kind of button (relative to the image folder,
// Raised, Sunken, Hovered, Disabled), the size the skin draws them at and
// the glyph its plain face carries when they are missing.
struct SkinButtonImages {
    const wchar_t* files[4];
    int width, height;
    PlainGlyph glyph;
};
extern const SkinButtonImages kCloseButtonImages;     // "x\x_*"
extern const SkinButtonImages kMinimizeButtonImages;  // "x\small_*"
extern const SkinButtonImages kTextButtonImages;      // "button\*"
extern const SkinButtonImages kBrowseButtonImages;    // "browse_button\*"

// CreateSkinButton with the images of `skin` from the image folder; a
// button whose Raised picture is missing then gets plain faces
// (GivePlainFaces) at the skin's size, so the window stays usable.
void CreateSkinButton(TWinControl* form, TBitmap* backdrop, LmButton*& button, int left, int top,
                      const SkinButtonImages& skin, const wchar_t* caption, const wchar_t* hint);

// Without its Raised picture a button has no size, shows no caption and
// takes no click. This gives it opaque plain faces of width x height for
// Raised and, where their pictures are missing too, Hovered and Disabled
// (Sunken falls back to Hovered), and that size. A button that has its
// Raised picture keeps its skin.
void GivePlainFaces(LmButton* button, int width, int height, PlainGlyph glyph);

// An opaque width x height rectangle with a one-pixel edge (0xAARRGGBB).
void DrawPlainFace(TBitmap* bitmap, int width, int height, uint32_t fill, uint32_t edge);

// A skinned window's background picture (relative to the image folder) and
// the size the skin draws it at, which the window's controls are placed for.
struct SkinBackgroundImage {
    const wchar_t* file;
    int width, height;
};
extern const SkinBackgroundImage kMainBackgroundImage;   // "setup_back.png"
extern const SkinBackgroundImage kPopupBackgroundImage;  // "popup\popup_01.png"

// Loads the background picture into `bitmap` with LoadPng. Without it (the
// box has told of it) a window would take no size and hide its controls:
// the bitmap becomes an opaque plain face of the skin's size instead.
void LoadSkinBackground(const SkinBackgroundImage& skin, TBitmap* bitmap);

// An auto-sized, transparent, glow-free label in Arial on `window`.
LmLabel* CreateSkinLabel(TWinControl* window, const UnicodeString& text);

// The skinned progress bar on `window`; its height comes from its track image.
MyProgressBar* CreateSkinProgressBar(TWinControl* window, int left, int top, int width);
