#include "NvMultiLang.h"

#include "ChildCase.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const wchar_t kSeparator = L'\x1E';

// The language table reads the files beside the running program and keeps
// that folder for the life of the process, so every case runs a copy of this
// executable in a folder of its own, with the language files the case needs.
class LangSandbox {
public:
    // `sub`: a folder below the temporary one (ending with a backslash) to
    // run the copy from.
    explicit LangSandbox(const std::wstring& sub = L"")
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        m_base = m_dir.Path() + sub;
        m_exe = m_base + L"probe.exe";
        m_copied = nvtest::MakeDirs(m_base) && CopyFileW(self, m_exe.c_str(), FALSE) != FALSE;
    }
    bool Ready() const { return m_copied; }
    const std::wstring& Dir() const { return m_base; }
    std::wstring LangDir() const { return m_base + L"LangFiles\\"; }

    void WriteAnsi(const std::wstring& rel, const std::string& text)
    {
        nvtest::WriteFileBytes(LangDir() + rel, text);
    }
    // UTF-16 with BOM, as the shipped translation files are.
    void WriteUnicode(const std::wstring& rel, const std::wstring& text)
    {
        std::string bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        nvtest::WriteFileBytes(LangDir() + rel, bytes);
    }

    // Runs the operations in the copy; "set:XXXX" sets the language id (hex),
    // "get:<key>" translates, "null" translates a null key, "id", "name" and
    // "path" report the table's state, "file:<rel>|<text>" rewrites a file
    // below LangFiles as UTF-16 with BOM ('~' ends a line), "threads:<key>" translates on four
    // threads at once and reports the texts if all agreed. Gives one result
    // per reporting step.
    std::vector<std::wstring> Run(const std::vector<std::wstring>& ops)
    {
        const std::wstring out = m_base + L"result.bin";
        DeleteFileW(out.c_str());
        std::wstring cmd = L"\"" + m_exe + L"\" --nv-child=translate_script \"" + out + L"\"";
        for (const std::wstring& op : ops)
            cmd += L" \"" + op + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        std::vector<std::wstring> results;
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi)) {
            ADD_FAILURE() << "probe did not start";
            return results;
        }
        if (WaitForSingleObject(pi.hProcess, nvtest::kHangMs) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
            ADD_FAILURE() << "probe did not end";
        }
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        EXPECT_EQ(0u, code);
        std::string bytes;
        if (!nvtest::ReadFileBytes(out, bytes)) {
            ADD_FAILURE() << "probe wrote no result";
            return results;
        }
        std::wstring all(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == kSeparator) {
                results.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return results;
    }

private:
    nvtest::TempDir m_dir;
    std::wstring m_base;
    std::wstring m_exe;
    bool m_copied = false;
};

std::wstring Hex(WORD id)
{
    wchar_t buf[8];
    swprintf(buf, 8, L"%04X", id);
    return buf;
}

// A file of the child's own language folder, named relative to it.
std::wstring ScriptFilePath(const std::wstring& rel)
{
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, &self[0], MAX_PATH));
    return self.substr(0, self.rfind(L'\\') + 1) + L"LangFiles\\" + rel;
}

// Writes the file as UTF-16 with its byte-order mark; '~' in the script's
// text stands for a line break.
bool WriteScriptFile(const std::wstring& rel, const std::wstring& scripted)
{
    std::wstring text;
    for (wchar_t c : scripted)
        text += c == L'~' ? std::wstring(L"\r\n") : std::wstring(1, c);
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return nvtest::WriteFileBytes(ScriptFilePath(rel), bytes);
}

} // namespace

NV_CHILD_CASE(translate_script)
{
    if (argc < 3)
        return 2;
    std::wstring out;
    for (int i = 3; i < argc; ++i) {
        const std::wstring op = argv[i];
        if (op.compare(0, 4, L"set:") == 0)
            SetLanguage(static_cast<WORD>(wcstoul(op.c_str() + 4, nullptr, 16)));
        else if (op.compare(0, 4, L"get:") == 0)
            out += Translate(op.c_str() + 4) + kSeparator;
        else if (op.compare(0, 6, L"fresh:") == 0) {
            // The lookup with nothing kept: each file read as it is now.
            lm::NvMultiLang* table = lm::NvMultiLang::Instance();
            const std::wstring key = op.substr(6);
            std::wstring text = table->ReadTranslation(table->GetLanguageFilePathW(), key);
            if (text == L"Error 737")
                text = table->ReadTranslation(
                    nvtest::Widen(table->GetEnglishFolder()) + L"English.ini", key);
            out += (text == L"Error 737" ? key : text) + kSeparator;
        } else if (op == L"null")
            out += Translate(nullptr) + kSeparator;
        else if (op == L"id")
            out += Hex(lm::NvMultiLang::Instance()->GetLanguageId()) + kSeparator;
        else if (op == L"name")
            out += nvtest::Widen(lm::NvMultiLang::Instance()->GetLanguageName()) + kSeparator;
        else if (op == L"path")
            out += lm::NvMultiLang::Instance()->GetLanguageFilePathW() + kSeparator;
        else if (op.compare(0, 5, L"file:") == 0) {
            const auto bar = op.find(L'|');
            if (bar == std::wstring::npos)
                return 3;
            if (!WriteScriptFile(op.substr(5, bar - 5), op.substr(bar + 1)))
                return 5;
        } else if (op.compare(0, 9, L"keeptime:") == 0) {
            // "keeptime:<rel>|<seconds>|<text>": rewrites a file as "file:"
            // does, then sets its write time to the former one plus seconds.
            const auto bar = op.find(L'|');
            const auto bar2 = op.find(L'|', bar + 1);
            if (bar == std::wstring::npos || bar2 == std::wstring::npos)
                return 3;
            const std::wstring path = ScriptFilePath(op.substr(9, bar - 9));
            FILETIME former{};
            if (!nvtest::GetWriteTime(path, &former))
                return 6;
            if (!WriteScriptFile(op.substr(9, bar - 9), op.substr(bar2 + 1)))
                return 5;
            if (!nvtest::SetWriteTime(
                    path, nvtest::SecondsLater(former, wcstoull(op.c_str() + bar + 1, nullptr, 10))))
                return 6;
        } else if (op.compare(0, 8, L"threads:") == 0) {
            const std::wstring key = op.substr(8);
            std::vector<std::wstring> seen(4);
            std::vector<std::thread> threads;
            for (size_t t = 0; t < seen.size(); ++t)
                threads.emplace_back([&seen, &key, t] {
                    for (int i = 0; i < 200; ++i) {
                        const std::wstring text = Translate(key.c_str()).c_str();
                        if (i == 0)
                            seen[t] = text;
                        else if (text != seen[t])
                            seen[t] = L"disagreed";
                    }
                });
            for (std::thread& th : threads)
                th.join();
            for (const std::wstring& text : seen)
                out += text + L";";
            out += kSeparator;
        }
        else
            return 3;
    }
    std::string bytes(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(wchar_t));
    return nvtest::WriteFileBytes(argv[2], bytes) ? 0 : 4;
}

TEST(NvMultiLang, LookupAndFallbacks)
{
    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    box.WriteAnsi(L"NvMultiLang.ini",
                  "[Languages]\r\n0409=English\r\n09=English\r\n040C=Testish\r\n07=Germanic\r\n"
                  "0411=NoSection\r\n0412=Absent\r\n");
    box.WriteUnicode(L"English\\English.ini",
                     L"[Translations]\r\nHello=Hello EN\r\nOnlyEnglish=English only\r\n"
                     L"Trap=English trap\r\nTrapEverywhere=Error 737\r\n");
    box.WriteUnicode(L"Testish\\Testish.ini",
                     L"[Translations]\r\nHello=Bonjour \u00E9t\u00E9\r\nTrap=Error 737\r\n"
                     L"TrapEverywhere=Error 737\r\n");
    box.WriteUnicode(L"Germanic\\Germanic.ini", L"[Translations]\r\nHello=Hallo \u00DF\r\n");
    box.WriteUnicode(L"NoSection\\NoSection.ini", L"[Other]\r\nHello=Wrong section\r\n");

    struct {
        WORD id;
        const wchar_t* key;
        const wchar_t* expected;
        const char* what;
    } cases[] = {
        {0x0409, L"Hello", L"Hello EN", "four-digit key"},
        {0x0C09, L"Hello", L"Hello EN", "two-digit key when the four-digit one is missing"},
        {0x040C, L"Hello", L"Bonjour \u00E9t\u00E9", "the language's own text, UTF-16"},
        {0x0807, L"Hello", L"Hallo \u00DF", "two-digit key of another language"},
        {0x0804, L"Hello", L"Hello EN", "id in neither form: English"},
        {0x040C, L"OnlyEnglish", L"English only", "English fallback"},
        {0x040C, L"Nowhere", L"Nowhere", "key fallback"},
        {0x040C, L"Trap", L"English trap", "\"Error 737\" counts as missing"},
        {0x040C, L"TrapEverywhere", L"TrapEverywhere", "\"Error 737\" in English too"},
        {0x0411, L"Hello", L"Hello EN", "file without Translations"},
        {0x0412, L"Hello", L"Hello EN", "language file missing"},
        {0x0409, L"", L"", "empty key"},
    };
    // One process for all cases: each SetLanguage must take effect on the
    // very next lookup, with no text kept from the language before.
    std::vector<std::wstring> ops;
    for (const auto& c : cases) {
        ops.push_back(L"set:" + Hex(c.id));
        ops.push_back(std::wstring(L"get:") + c.key);
    }
    ops.push_back(L"null");
    std::vector<std::wstring> got = box.Run(ops);
    ASSERT_EQ(std::size(cases) + 1, got.size());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].expected, got[i]) << cases[i].what << " (id " << std::hex
                                             << cases[i].id << ")";
    EXPECT_EQ(L"", got.back()) << "null key";
}

TEST(NvMultiLang, DefaultLanguageNameAndFilePath)
{
    // A program path longer than the first 128-byte buffer of the lookup.
    LangSandbox box(std::wstring(60, L'p') + L"\\" + std::wstring(60, L'q') + L"\\");
    ASSERT_TRUE(box.Ready());
    ASSERT_GT(box.Dir().size() + 9, 128u);
    box.WriteAnsi(L"NvMultiLang.ini", "[Languages]\r\n040C=Testish\r\n");
    std::vector<std::wstring> got =
        box.Run({L"id", L"set:040C", L"name", L"path", L"set:0409", L"name", L"path"});
    ASSERT_EQ(5u, got.size());
    EXPECT_EQ(Hex(GetSystemDefaultLangID()), got[0]);
    EXPECT_EQ(L"Testish", got[1]);
    EXPECT_EQ(box.Dir() + L"LangFiles\\Testish\\Testish.ini", got[2]);
    EXPECT_EQ(L"English", got[3]);
    EXPECT_EQ(box.Dir() + L"LangFiles\\English\\English.ini", got[4]);
}

TEST(NvMultiLang, MissingTableMeansEnglish)
{
    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    box.WriteUnicode(L"English\\English.ini", L"[Translations]\r\nHello=Hello EN\r\n");
    std::vector<std::wstring> got = box.Run({L"set:040C", L"name", L"get:Hello"});
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(L"English", got[0]);
    EXPECT_EQ(L"Hello EN", got[1]);
}

TEST(NvMultiLang, ChangedFilesAreSeenByTheNextLookup)
{
    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    box.WriteAnsi(L"NvMultiLang.ini", "[Languages]\r\n040C=Testish\r\n");
    box.WriteUnicode(L"English\\English.ini", L"[Translations]\r\nHello=Hello EN\r\n");
    box.WriteUnicode(L"Testish\\Testish.ini", L"[Translations]\r\nHello=Bonjour\r\n");
    // Each step changes one file the lookups before it have read.
    std::vector<std::wstring> got = box.Run({
        L"set:040C", L"get:Hello", L"get:Other",
        L"file:Testish\\Testish.ini|[Translations]~Hello=Salut~", L"get:Hello",
        L"file:Testish\\Testish.ini|[Translations]~Other=Autre~", L"get:Hello", L"get:Other",
        L"file:English\\English.ini|[Translations]~Hello=Hi there~", L"get:Hello",
        L"file:NvMultiLang.ini|[Languages]~040C=English~", L"name", L"get:Other",
    });
    ASSERT_EQ(8u, got.size());
    EXPECT_EQ(L"Bonjour", got[0]);
    EXPECT_EQ(L"Other", got[1]) << "a key in no file";
    EXPECT_EQ(L"Salut", got[2]) << "the language file rewritten";
    EXPECT_EQ(L"Hello EN", got[3]) << "the key gone from the language file";
    EXPECT_EQ(L"Autre", got[4]) << "a key added to the language file";
    EXPECT_EQ(L"Hi there", got[5]) << "the English file rewritten";
    EXPECT_EQ(L"English", got[6]) << "the table rewritten";
    EXPECT_EQ(L"Other", got[7]) << "the table rewritten: the English file, not Testish";
}

// The kept texts answer every key exactly as reading the files would: values
// in quotes, blanks around keys and values, comment-like and repeated keys,
// a key without a value, an overlong value, keys asked in another form, and
// lines that name a key without "=" (alone, with an English text behind
// them, before or after a line that gives the key a value, with blanks).
TEST(NvMultiLang, KeptTextsEqualAFreshLookup)
{
    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    box.WriteAnsi(L"NvMultiLang.ini", "[Languages]\r\n040C=Testish\r\n");
    box.WriteUnicode(L"English\\English.ini",
                     L"[Translations]\r\nSemi=English semi\r\nTrap=English trap\r\n"
                     L"Elsewhere=English elsewhere\r\nOnlyEnglish=English only\r\n"
                     L"BareEnglish=English bare\r\nThenValue=English then\r\n"
                     L"ValueThen=English value\r\nBlank=English blank\r\n");
    const std::wstring longValue(5000, L'x');
    box.WriteUnicode(L"Testish\\Testish.ini",
                     L"[Translations]\r\nQuoted=\"In quotes\"\r\nSingle='Single quoted'\r\n"
                     L"Half=\"Only opening\r\nInner=Say \"hi\" there\r\n"
                     L"  Spaced   =    blanks around   \r\n;Semi=commented out\r\n"
                     L"Long=" + longValue + L"\r\nDup=First\r\nDUP=Second\r\nEmpty=\r\n"
                     L"NoEquals\r\nTrap=Error 737\r\n\u00C9t\u00E9=Summer\r\n"
                     L"BareEnglish\r\nThenValue\r\nThenValue=Valeur\r\n"
                     L"ValueThen=Premi\u00E8re\r\nValueThen\r\n   Blank   \r\n"
                     L"[Other]\r\nElsewhere=other section\r\n");
    const std::vector<std::wstring> keys = {
        L"Quoted", L"Single", L"Half", L"Inner", L"Spaced", L" Spaced ", L"spaced",
        L";Semi", L"Semi", L"Long", L"Dup", L"dup", L"Empty", L"NoEquals", L"Trap",
        L"Elsewhere", L"OnlyEnglish", L"Missing", L"", L"\u00C9t\u00E9", L"\u00E9T\u00C9",
        L"BareEnglish", L"ThenValue", L"thenvalue", L"ValueThen", L"Blank", L" Blank "};
    // Asked twice: the second time every text comes from what was kept.
    std::vector<std::wstring> ops = {L"set:040C"};
    for (int round = 0; round < 2; ++round)
        for (const std::wstring& key : keys)
            ops.push_back(L"get:" + key);
    for (const std::wstring& key : keys)
        ops.push_back(L"fresh:" + key);
    const std::vector<std::wstring> got = box.Run(ops);
    const size_t n = keys.size();
    ASSERT_EQ(3 * n, got.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string what = "key \"" + nvtest::Narrow(keys[i]) + "\"";
        EXPECT_EQ(got[2 * n + i], got[i]) << what << ", first lookup";
        EXPECT_EQ(got[2 * n + i], got[n + i]) << what << ", kept";
    }
    // The files were read at all.
    EXPECT_EQ(std::wstring(4095, L'x'), got[2 * n + 9]);
    EXPECT_EQ(L"English only", got[2 * n + 16]);
}

TEST(NvMultiLang, AFileRewrittenUnderItsOldTimeIsSeen)
{
    // Tools that copy files keep their write times: a file of another size
    // under the old time is still another file, and so is one of the same
    // size under another time.
    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    box.WriteAnsi(L"NvMultiLang.ini", "[Languages]\r\n040C=Testish\r\n");
    box.WriteUnicode(L"English\\English.ini", L"[Translations]\r\nHello=Hello EN\r\n");
    box.WriteUnicode(L"Testish\\Testish.ini", L"[Translations]\r\nHello=Salut\r\n");
    std::vector<std::wstring> got = box.Run({
        L"set:040C", L"get:Hello",
        L"keeptime:Testish\\Testish.ini|0|[Translations]~Hello=Bienvenue~", L"get:Hello",
        L"keeptime:Testish\\Testish.ini|10|[Translations]~Hello=Greetings~", L"get:Hello",
    });
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(L"Salut", got[0]);
    EXPECT_EQ(L"Bienvenue", got[1]) << "another size, the old time";
    EXPECT_EQ(L"Greetings", got[2]) << "the same size, another time";
}

TEST(NvMultiLang, ThreadsTranslateAtOnce)
{
    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    box.WriteAnsi(L"NvMultiLang.ini", "[Languages]\r\n040C=Testish\r\n");
    box.WriteUnicode(L"English\\English.ini", L"[Translations]\r\nHello=Hello EN\r\n");
    box.WriteUnicode(L"Testish\\Testish.ini", L"[Translations]\r\nOther=Autre\r\n");
    // The first lookups of the process happen on the threads, all at once.
    std::vector<std::wstring> got = box.Run({L"set:040C", L"threads:Hello", L"threads:Other"});
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(L"Hello EN;Hello EN;Hello EN;Hello EN;", got[0]);
    EXPECT_EQ(L"Autre;Autre;Autre;Autre;", got[1]);
}

// --- the distribution's language files -----------------------------------------

namespace {

// Every key the program asks for.
const wchar_t* const kKeys[] = {
    L"Application", L"State", L"Size", L"Package Version", L"Installed Version",
    L"Clear All", L"Select All", L"Install", L"Uninstall", L"Leave",
    L"Close", L"Minimize", L"DestFolder",
    L"Select the application:", L"InstallDescription", L"UninstallDescription",
    L"Destination folder:", L"Requirement space:", L"Available space:",
    L"Installed", L"none",
    L"Installing", L"Installing...", L"Uninstalling...", L"Uninstalling", L"Uninstalled",
    L"Preparing...", L"Complete",
    L"MissionComplete", L"InstallFinish", L"UninstallFinish", L"RebootTitle", L"RebootTips1",
    L"RebootTips2", L"Error", L"TryAgainMessage", L"InstallFailed", L"Failed",
    L"RebootingRequestMessage", L"Warning",
    L"OK", L"Cancel", L"YES", L"NO",
    // Entries that an uninstall left in the data folder.
    L"DataFolderEntriesLeft",
    // A folder that Setup refuses.
    L"FolderRefused", L"FolderNameNotInCodePage", L"FolderNameAdvice", L"FolderLink",
    L"FolderLinkAdvice", L"FolderOwner", L"FolderOwnerAdvice", L"FolderPickAnother",
};

// Keys that are identifiers rather than the English text: they must never be
// shown as they are.
const std::set<std::wstring> kIdentifierKeys = {
    L"DestFolder", L"InstallDescription", L"UninstallDescription", L"none",
    L"MissionComplete", L"InstallFinish", L"UninstallFinish", L"RebootTitle",
    L"RebootTips1", L"RebootTips2", L"TryAgainMessage", L"RebootingRequestMessage",
    L"InstallFailed", L"YES", L"NO", L"DataFolderEntriesLeft",
    L"FolderRefused", L"FolderNameNotInCodePage", L"FolderNameAdvice", L"FolderLink",
    L"FolderLinkAdvice", L"FolderOwner", L"FolderOwnerAdvice", L"FolderPickAnother",
};

// The shipped texts that a language writes as English does.
const std::set<std::pair<std::wstring, std::wstring>> kSameAsEnglish = {
    {L"German", L"OK"},
    {L"French", L"OK"},
    {L"French", L"Application"},
};

std::wstring ShippedLangFiles()
{
    return nvtest::HostFolder(NV_SHIPPED_LANGFILES);
}

std::wstring ReadValue(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buf[4096] = {};
    GetPrivateProfileStringW(section, key, L"Error 737", buf, 4096, file.c_str());
    return buf;
}

} // namespace

TEST(ShippedLangFiles, EveryLanguageHoldsEveryKey)
{
    const std::wstring src = ShippedLangFiles();
    const std::wstring table = src + L"NvMultiLang.ini";
    ASSERT_TRUE(nvtest::FileExists(table)) << nvtest::Narrow(table);

    // Every language named in the table, with one four-digit id that maps to it.
    wchar_t section[8192] = {};
    GetPrivateProfileSectionW(L"Languages", section, 8192, table.c_str());
    std::vector<std::pair<std::wstring, std::wstring>> languages;  // name, id
    for (const wchar_t* p = section; *p; p += wcslen(p) + 1) {
        std::wstring line = p;
        size_t eq = line.find(L'=');
        ASSERT_NE(std::wstring::npos, eq) << nvtest::Narrow(line);
        std::wstring id = line.substr(0, eq), name = line.substr(eq + 1);
        if (id.size() != 4)
            continue;
        if (std::none_of(languages.begin(), languages.end(),
                         [&](const auto& l) { return l.first == name; }))
            languages.emplace_back(name, id);
    }
    std::set<std::wstring> names;
    for (const auto& l : languages)
        names.insert(l.first);
    for (const wchar_t* required : {L"English", L"German", L"French"})
        EXPECT_EQ(1u, names.count(required)) << nvtest::Narrow(required);

    LangSandbox box;
    ASSERT_TRUE(box.Ready());
    ASSERT_TRUE(nvtest::MakeDirs(box.LangDir()));
    ASSERT_TRUE(CopyFileW(table.c_str(), (box.LangDir() + L"NvMultiLang.ini").c_str(), FALSE));
    for (const auto& l : languages) {
        const std::wstring rel = l.first + L"\\" + l.first + L".ini";
        nvtest::MakeDirs(box.LangDir() + l.first);
        ASSERT_TRUE(CopyFileW((src + rel).c_str(), (box.LangDir() + rel).c_str(), FALSE))
            << nvtest::Narrow(rel);
    }

    for (const auto& l : languages) {
        const std::string lang = nvtest::Narrow(l.first);
        const std::wstring own = box.LangDir() + l.first + L"\\" + l.first + L".ini";
        std::vector<std::wstring> ops = {L"set:" + l.second, L"name"};
        for (const wchar_t* key : kKeys)
            ops.push_back(std::wstring(L"get:") + key);
        std::vector<std::wstring> got = box.Run(ops);
        ASSERT_EQ(std::size(kKeys) + 1, got.size()) << lang;
        EXPECT_EQ(l.first, got[0]);
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            const std::wstring key = kKeys[i];
            const std::wstring text = got[i + 1];
            // The text must come from the language's own file, not from a
            // fallback to English or to the key.
            const std::wstring direct = ReadValue(own, L"Translations", kKeys[i]);
            EXPECT_NE(L"Error 737", direct) << lang << ": key missing: " << nvtest::Narrow(key);
            EXPECT_FALSE(direct.empty()) << lang << ": empty text for " << nvtest::Narrow(key);
            EXPECT_EQ(direct, text) << lang << ": " << nvtest::Narrow(key);
            if (kIdentifierKeys.count(key)) {
                EXPECT_NE(key, text) << lang << ": identifier shown as is: " << nvtest::Narrow(key);
            }
        }
    }

    // Nor is any text of the English file left untranslated elsewhere: a
    // missing key would show English in the middle of another language.
    wchar_t english[32768] = {};
    GetPrivateProfileSectionW(L"Translations", english, 32768,
                              (src + L"English\\English.ini").c_str());
    ASSERT_NE(0, english[0]);
    // And a text the same as the English one is English left in place,
    // unless the language writes it so too.
    for (const auto& l : languages) {
        const std::wstring own = src + l.first + L"\\" + l.first + L".ini";
        for (const wchar_t* p = english; *p; p += wcslen(p) + 1) {
            const std::wstring line = p;
            const std::wstring key = line.substr(0, line.find(L'='));
            const std::wstring text = ReadValue(own, L"Translations", key.c_str());
            EXPECT_NE(L"Error 737", text)
                << nvtest::Narrow(l.first) << ": key missing: " << nvtest::Narrow(key);
            if (l.first == L"English" || kSameAsEnglish.count({l.first, key}))
                continue;
            EXPECT_NE(ReadValue(src + L"English\\English.ini", L"Translations", key.c_str()), text)
                << nvtest::Narrow(l.first) << ": English text left for " << nvtest::Narrow(key);
        }
    }
}
