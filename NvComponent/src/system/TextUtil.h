#pragma once
// Small text helpers shared by the readers of names, switches and logs.

#include <string>

namespace lm {

// The text without the blanks (spaces, tabs, line breaks) at either end.
std::string TrimBlanks(const std::string& text);

// The text with the letters A to Z lowered and every other character kept, so
// that a comparison does not depend on the user's locale.
std::string LowerAsciiLetters(std::string text);
std::wstring LowerAsciiLetters(std::wstring text);

} // namespace lm
