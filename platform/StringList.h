#pragma once
// An ordered list of texts, as far as the program's callers use one.

#include "Classes.h"
#include "SysTypes.h"

#include <vector>

class TStringList : public TPersistent {
public:
    const char* ClassName() const override { return "TStringList"; }

    // Appends a text; returns its index.
    int Add(const UnicodeString& text);
    void Clear() { m_Items.clear(); }
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    // The text at `index`; std::out_of_range outside the list.
    const UnicodeString& GetString(int index) const;
    void SetString(int index, const UnicodeString& text);

    // Takes the texts of another TStringList.
    void Assign(TPersistent* Source) override;

private:
    std::vector<UnicodeString> m_Items;
};
