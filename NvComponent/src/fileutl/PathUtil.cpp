/*
 * Cuts and joins paths by searching for backslashes and colons, and returns a new string.
 * Templates hold the shared logic, so narrow and wide callers get the same result. Without a
 * backslash some functions return nothing, while others fall back to the part up to the first
 * colon.
 */
#include "PathUtil.h"

namespace {

template <class Str>
Str StripBackslashes(const Str& path)
{
    // A text of nothing but backslashes yields empty, and so does an empty one; "C:\\" yields
    // "C:".
    const auto last = path.find_last_not_of(static_cast<typename Str::value_type>('\\'));
    return last == Str::npos ? Str() : path.substr(0, last + 1);
}

template <class Str>
Str DrivePart(const Str& path)
{
    const auto colon = path.find(static_cast<typename Str::value_type>(':'));
    return colon == Str::npos ? Str() : path.substr(0, colon + 1);
}

template <class Str>
Str ParentPath(const Str& path)
{
    const auto slash = path.rfind(static_cast<typename Str::value_type>('\\'));
    // "C:\a" gives "C:", "\a" gives empty, and "C:a" falls back to "C:".
    return slash == Str::npos ? DrivePart(path) : path.substr(0, slash);
}

} // namespace

std::string StripTrailingBackslashes(const std::string& path)
{
    return StripBackslashes(path);
}

std::wstring StripTrailingBackslashes(const std::wstring& path)
{
    return StripBackslashes(path);
}

std::string StripTrailingBackslashes(const char* path)
{
    return path ? StripBackslashes(std::string(path)) : std::string();
}

std::string GetDirectoryPart(const std::string& path)
{
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetContainingFolder(const std::string& path)
{
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? DrivePart(path) : path.substr(0, slash + 1);
}

std::string GetParentPath(const std::string& path)
{
    return ParentPath(path);
}

std::wstring GetParentPath(const std::wstring& path)
{
    return ParentPath(path);
}

std::string GetDrivePart(const std::string& path)
{
    return DrivePart(path);
}

std::wstring GetDrivePart(const std::wstring& path)
{
    return DrivePart(path);
}

std::wstring AppendBackslash(const std::wstring& path)
{
    // The empty test must come first, since back() on an empty string is undefined.
    if (path.empty() || path.back() == L'\\')
        return path;
    return path + L'\\';
}
