#pragma once
// Driving and reading the skinned windows in tests: clicks as the mouse
// gives them, presses and releases at the edges of a window, of one of its
// labels and of one of its buttons, and how much of a button's caption
// shows.
//
// At the edges, each press and release is sent as the mouse message the
// system gives the window that the point falls on: the window and its
// background start a drag, a label takes the press without one, and a
// button clicks only when the release is inside it. The last pixel inside
// is Width - 1, Height - 1; Width and Height lie outside.

#include "Controls.h"
#include "LmButton.h"

#include <functional>
#include <string>
#include <vector>

namespace uitest {

enum class EdgeTarget { Window, Label, Button };

// (fromRight ? Width : 0) + dx, (fromBottom ? Height : 0) + dy, in the
// target's own coordinates.
struct EdgePoint {
    bool fromRight;
    int dx;
    bool fromBottom;
    int dy;
};

struct EdgeRow {
    const char* name;
    EdgeTarget target;
    EdgePoint press, release;
    // "<dragging after the press>/<dragging after the release> clicks=<n>"
    const char* expected;
};

// The rows every skinned window answers alike.
const std::vector<EdgeRow>& EdgeRows();

// The pixels of the painted button that are as light as a caption.
int LightPixels(LmButton* button);

// Posts a move, a press and a release of the left button at the centre of
// `control`, as a click of the mouse arrives there.
void PostClick(TWinControl* control);

// Runs a row on `window`, whose drag state `dragging` tells; `label` is a
// windowless label on it, `button` a skinned button. Returns what happened
// in the form of EdgeRow::expected.
std::string RunEdgeRow(const EdgeRow& row, TWinControl* window, TControl* label,
                       TWinControl* button, const std::function<bool()>& dragging);

} // namespace uitest
