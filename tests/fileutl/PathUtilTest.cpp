/*
 * Runs the path helpers over one table of inputs and expected texts, narrow and wide forms alike.
 * Small adapters give every helper the same narrow signature, so that a row can hold it as a
 * function pointer; a null pointer does not fit that signature and has its own test.
 */
#include "PathUtil.h"

#include <gtest/gtest.h>

namespace {

// The input becomes a std::string when fn is called, so it must not be null.
struct PathCase {
    const char* helper;
    std::string (*fn)(const std::string&);
    const char* input;
    const char* expected;
};

std::string StripN(const std::string& s) { return StripTrailingBackslashes(s); }
// c_str() selects the pointer overload, which StripN does not reach.
std::string StripP(const std::string& s) { return StripTrailingBackslashes(s.c_str()); }
std::string DirN(const std::string& s) { return GetDirectoryPart(s); }
std::string FolderN(const std::string& s) { return GetContainingFolder(s); }
std::string ParentN(const std::string& s) { return GetParentPath(s); }
std::string DriveN(const std::string& s) { return GetDrivePart(s); }
// The wide forms, run on the same table through a plain ASCII round trip.
template <std::wstring (*Fn)(const std::wstring&)>
std::string Wide(const std::string& s)
{
    // Each character is converted alone, which keeps the text only while the inputs and results
    // are ASCII.
    const std::wstring r = Fn(std::wstring(s.begin(), s.end()));
    return std::string(r.begin(), r.end());
}
// The template's parameter type picks the wide overload of each name.
const auto StripW = Wide<StripTrailingBackslashes>;
const auto ParentW = Wide<GetParentPath>;
const auto DriveW = Wide<GetDrivePart>;
const auto AppendW = Wide<AppendBackslash>;

// GetDirectoryPart and GetContainingFolder keep the separator they cut after, so "C:Suite" gives
// "C:"; GetParentPath drops the last backslash, so "C:\" gives "C:". AppendBackslash leaves empty
// text empty, where a lone backslash would name a root.
const PathCase kCases[] = {
    {"StripTrailingBackslashes", StripN, "C:\\Apps\\Tools\\", "C:\\Apps\\Tools"},
    {"StripTrailingBackslashes", StripN, "C:\\Apps", "C:\\Apps"},
    {"StripTrailingBackslashes", StripN, "C:\\Apps\\\\\\", "C:\\Apps"},
    {"StripTrailingBackslashes", StripN, "\\\\\\", ""},
    {"StripTrailingBackslashes", StripN, "", ""},
    {"StripTrailingBackslashes(wide)", StripW, "C:\\Apps\\Tools\\\\", "C:\\Apps\\Tools"},
    {"StripTrailingBackslashes(wide)", StripW, "\\", ""},
    {"StripTrailingBackslashes(ptr)", StripP, "C:\\Apps\\Tools\\", "C:\\Apps\\Tools"},
    {"StripTrailingBackslashes(ptr)", StripP, "\\", ""},
    {"GetDirectoryPart", DirN, "C:\\Apps\\Tool.exe", "C:\\Apps\\"},
    {"GetDirectoryPart", DirN, "Tool.exe", ""},
    {"GetContainingFolder", FolderN, "C:\\Menu\\Maker\\Suite", "C:\\Menu\\Maker\\"},
    {"GetContainingFolder", FolderN, "C:Suite", "C:"},
    {"GetContainingFolder", FolderN, "Suite", ""},
    {"GetParentPath", ParentN, "C:\\Apps\\Tools", "C:\\Apps"},
    {"GetParentPath", ParentN, "C:\\Apps", "C:"},
    {"GetParentPath", ParentN, "C:\\", "C:"},
    {"GetParentPath", ParentN, "Tools", ""},
    {"GetParentPath(wide)", ParentW, "C:\\Apps\\Tools", "C:\\Apps"},
    {"GetParentPath(wide)", ParentW, "C:\\Apps", "C:"},
    {"GetParentPath(wide)", ParentW, "Tools", ""},
    {"GetDrivePart", DriveN, "C:\\Apps", "C:"},
    {"GetDrivePart", DriveN, "Apps\\Tools", ""},
    {"GetDrivePart", DriveN, "C:D:\\Apps", "C:"},  // up to the first colon
    {"GetDrivePart(wide)", DriveW, "C:\\Apps", "C:"},
    {"GetDrivePart(wide)", DriveW, "Apps\\Tools", ""},
    {"GetDrivePart(wide)", DriveW, "C:D:\\Apps", "C:"},
    {"AppendBackslash", AppendW, "C:\\Apps", "C:\\Apps\\"},
    {"AppendBackslash", AppendW, "C:\\Apps\\", "C:\\Apps\\"},
    {"AppendBackslash", AppendW, "", ""},
};

} // namespace

TEST(PathUtil, ExampleTable)
{
    for (const PathCase& c : kCases)
        EXPECT_EQ(c.expected, c.fn(c.input)) << c.helper << "(\"" << c.input << "\")";
}

TEST(PathUtil, NullPointerStripsToEmpty)
{
    // The cast selects the pointer overload; building a std::string from null first would be
    // undefined.
    EXPECT_EQ("", StripTrailingBackslashes(static_cast<const char*>(nullptr)));
}
