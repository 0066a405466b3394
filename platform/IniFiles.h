#pragma once
// TIniFile: an INI file named by path, read through the UTF-16 private-profile
// functions. The file is not held open; every read goes to the file.

#include "Classes.h"

class TIniFile : public TObject {
public:
    explicit TIniFile(const UnicodeString& FileName);
    const char* ClassName() const override { return "TIniFile"; }

    const UnicodeString& FileName() const { return m_FileName; }
    // The value of Ident in Section, Default when the file, section or key is
    // missing. Values longer than 2047 characters are cut.
    UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                             const UnicodeString& Default) const;

private:
    UnicodeString m_FileName;
};
