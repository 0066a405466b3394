// The install log as the setups and a silent run share it: the setups write
// and rewrite the file in the suite data folder, the run adds its lines under
// its own section, and after each setup puts back what the setup took away.
#include "InstallLog.h"

#include "FolderLink.h"
#include "SuiteData.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char kOurSection[] = "[Tessera 3 Setup]";
const char kSetupLog[] =
    "[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Log File\r\n[ResponseResult]\r\n"
    "ResultCode=0\r\n";

std::wstring LogPath()
{
    return SuiteDataFolderW() + L"install.log";
}

std::string Log()
{
    std::string text;
    nvtest::ReadFileBytes(LogPath(), text);
    return text;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The log's lines, without their ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// The section header the line of `text` that ends with `tail` lies under;
// empty when there is none, "<missing>" without such a line.
std::string SectionOf(const std::string& text, const std::string& tail)
{
    std::string section;
    for (const std::string& line : Lines(text)) {
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (line.size() >= tail.size() &&
                 line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return section;
    }
    return "<missing>";
}

// Each of our lines is in the log once, in the order written, each under our
// own section; and no section of ours is empty (a header written twice).
void ExpectOurLines(const std::string& text, const std::vector<std::string>& tails)
{
    size_t last = 0;
    for (const std::string& tail : tails) {
        EXPECT_EQ(1u, Count(text, " " + tail + "\r\n")) << tail << "\n" << text;
        EXPECT_EQ(kOurSection, SectionOf(text, " " + tail)) << tail << "\n" << text;
        const size_t at = text.find(" " + tail + "\r\n");
        EXPECT_LE(last, at) << tail << " out of order\n" << text;
        last = at;
    }
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == kOurSection) {
            EXPECT_TRUE(i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] != '[')
                << "an empty section of ours\n" << text;
        }
    }
}

class InstallLogTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileW(LogPath().c_str()); }
    void TearDown() override { DeleteFileW(LogPath().c_str()); }
};

} // namespace

TEST_F(InstallLogTest, OurSectionAndLinesAreWrittenOnceWhateverTheSetupsDo)
{
    // A new log: our section, then each line with its time in front.
    AppendInstallLog(L"first");
    AppendInstallLog(L"second");
    std::string text = Log();
    EXPECT_EQ(0u, text.find(std::string(kOurSection) + "\r\n")) << text;
    EXPECT_EQ(1u, Count(text, kOurSection)) << text;
    EXPECT_EQ(3u, Lines(text).size()) << text;
    ExpectOurLines(text, {"first", "second"});

    // A setup that left the log alone: nothing is written again.
    const std::string untouched = text;
    RestoreInstallLogLines();
    EXPECT_EQ(untouched, Log());

    // A setup that rewrote it whole: its text first, then ours again, once.
    ASSERT_TRUE(nvtest::WriteFileBytes(LogPath(), kSetupLog));
    RestoreInstallLogLines();
    text = Log();
    EXPECT_EQ(0u, text.find(kSetupLog)) << text;
    EXPECT_EQ(1u, Count(text, kOurSection)) << text;
    ExpectOurLines(text, {"first", "second"});
    const std::string restored = text;
    RestoreInstallLogLines();
    EXPECT_EQ(restored, Log());

    // A setup that appended its section after ours: our lines are all there;
    // a later line of ours goes under a section of ours after the setup's.
    ASSERT_TRUE(nvtest::WriteFileBytes(LogPath(), restored + kSetupLog));
    RestoreInstallLogLines();
    EXPECT_EQ(restored + kSetupLog, Log());
    AppendInstallLog(L"third");
    text = Log();
    EXPECT_EQ(0u, text.find(restored + kSetupLog)) << text;
    ExpectOurLines(text, {"first", "second", "third"});

    // A setup that rewrote it keeping part of our section: only what is
    // missing comes back, under the section it kept.
    const std::string kept = text.substr(0, text.find(" first\r\n") + 8);
    ASSERT_TRUE(nvtest::WriteFileBytes(LogPath(), kept));
    RestoreInstallLogLines();
    text = Log();
    EXPECT_EQ(0u, text.find(kept)) << text;
    EXPECT_EQ(1u, Count(text, kOurSection)) << text;
    ExpectOurLines(text, {"first", "second", "third"});

    // A setup that deleted it: ours alone, once.
    ASSERT_TRUE(DeleteFileW(LogPath().c_str()));
    RestoreInstallLogLines();
    text = Log();
    EXPECT_EQ(0u, text.find(std::string(kOurSection) + "\r\n")) << text;
    EXPECT_EQ(1u, Count(text, kOurSection)) << text;
    EXPECT_EQ(4u, Lines(text).size()) << text;
    ExpectOurLines(text, {"first", "second", "third"});
}

TEST_F(InstallLogTest, OurSectionStartsOnALineOfItsOwn)
{
    // The setup's last line has no end; a line of ours with breaks in its
    // text stays one line.
    const std::string unended = "[ResponseResult]\r\nResultCode=0";
    ASSERT_TRUE(nvtest::WriteFileBytes(LogPath(), unended));
    AppendInstallLog(L"two\r\nparts\n");
    const std::string text = Log();
    EXPECT_EQ(0u, text.find(unended + "\r\n" + kOurSection + "\r\n")) << text;
    ExpectOurLines(text, {"two  parts"});
    EXPECT_EQ(4u, Lines(text).size()) << text;
}

namespace {

// The process's standard error goes into a file while this lives.
class StandardErrorFile {
public:
    explicit StandardErrorFile(const std::wstring& path)
        : m_path(path), m_saved(GetStdHandle(STD_ERROR_HANDLE)),
          m_file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        SetStdHandle(STD_ERROR_HANDLE, m_file);
    }
    ~StandardErrorFile()
    {
        SetStdHandle(STD_ERROR_HANDLE, m_saved);
        CloseHandle(m_file);
    }
    StandardErrorFile(const StandardErrorFile&) = delete;
    StandardErrorFile& operator=(const StandardErrorFile&) = delete;
    std::string Text() const
    {
        std::string text;
        nvtest::ReadFileBytes(m_path, text);
        return text;
    }

private:
    std::wstring m_path;
    HANDLE m_saved;
    HANDLE m_file;
};

} // namespace

// The data folder, then the maker's folder above it, replaced by a link
// during a run: nothing is created or written behind the link, and the run's
// lines go to the standard error, those the log held before first. Once the
// log is retired with the data folder, neither is made again.
TEST_F(InstallLogTest, NothingIsWrittenBehindALinkNorAfterTheLogIsRetired)
{
    nvtest::TempDir tmp;
    const std::wstring maker = SuiteMakerDataFolderW();
    const std::wstring data = SuiteDataFolderW();
    StandardErrorFile err(tmp.Path() + L"stderr.txt");
    AppendInstallLog(L"first");
    ASSERT_EQ(1u, Count(Log(), " first\r\n"));

    struct Case {
        const wchar_t* line;
        bool atMaker;
    } cases[] = {{L"second", false}, {L"third", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atMaker ? "NORVIK a link" : "Tessera III a link");
        const std::wstring link = c.atMaker ? maker : data;
        const std::wstring target = tmp.Path() + (c.atMaker ? L"maker\\" : L"data\\");
        ASSERT_TRUE(nvtest::MakeDirs(target));
        ASSERT_TRUE(nvtest::RemoveTree(link));
        nvtest::FolderLink made(link, target);
        ASSERT_TRUE(made.Made());
        AppendInstallLog(c.line);
        RestoreInstallLogLines();
        EXPECT_FALSE(nvtest::FileExists(target + L"install.log"));
        EXPECT_FALSE(nvtest::FileExists(target + L"Tessera III"));
    }
    ASSERT_TRUE(nvtest::MakeDirs(data));

    RetireInstallLog();
    ASSERT_TRUE(nvtest::RemoveTree(data));
    AppendInstallLog(L"fourth");
    RestoreInstallLogLines();
    EXPECT_FALSE(nvtest::FileExists(data));

    const std::string said = err.Text();
    for (const char* line : {" first\r\n", " second\r\n", " third\r\n", " fourth\r\n"})
        EXPECT_EQ(1u, Count(said, line)) << line << "\n" << said;
    EXPECT_LT(said.find(" first"), said.find(" second")) << said;
    nvtest::RemoveTree(maker);
}
