/*
 * Trims and lowers text by fixed character sets; the narrow and wide overloads share one template
 * and so one rule.
 */
#include "TextUtil.h"

#include <utility>

namespace lm {

namespace {

template <typename Text>
Text Lower(Text text)
{
    using Char = typename Text::value_type;
    for (Char& c : text)
        if (c >= Char('A') && c <= Char('Z'))
            c = static_cast<Char>(c - Char('A') + Char('a'));
    return text;
}

} // namespace

std::string TrimBlanks(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // The second search cannot fail once the first succeeded. For "  ab " it gives 3 - 2 + 1 = 2
    // characters.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string LowerAsciiLetters(std::string text)
{
    return Lower(std::move(text));
}

std::wstring LowerAsciiLetters(std::wstring text)
{
    return Lower(std::move(text));
}

} // namespace lm
