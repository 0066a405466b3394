#pragma once
// The built distribution folder (<build>\dist\), for tests that run the
// program or its main window from a copy of it (uitest::CopyTree).
#include "SkinFolder.h"

#include <string>

namespace uitest {

// With a trailing backslash.
std::wstring BuiltDistFolder();

} // namespace uitest
