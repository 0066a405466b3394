/*
 * Keeps texts in the order they were added, duplicates included, and throws on a bad index instead
 * of growing the list.
 */
#include "StringList.h"

#include <stdexcept>

int TStringList::Add(const UnicodeString& text)
{
    m_Items.push_back(text);
    return GetCount() - 1;
}

// The reference points into the vector, so a later Add, Clear or Assign can invalidate it.
const UnicodeString& TStringList::GetString(int index) const
{
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("TStringList index out of range");
    return m_Items[static_cast<size_t>(index)];
}

void TStringList::SetString(int index, const UnicodeString& text)
{
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("TStringList index out of range");
    m_Items[static_cast<size_t>(index)] = text;
}

void TStringList::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TStringList*>(Source)) {
        if (other != this)
            m_Items = other->m_Items;
        return;
    }
    // Any other source, null included, is left to the base class.
    TPersistent::Assign(Source);
}
