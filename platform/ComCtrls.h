#pragma once
// The list view: a comctl32 report view with check boxes, columns and items
// with sub-items, and a change event for every item whose state or text the
// control reports changed.

#include "AppForms.h"
#include "Controls.h"

#include <windows.h>

#include <functional>
#include <vector>

enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange : uint8_t { ctText, ctImage, ctState };

class TListView;
class TListItem;

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;

class TListColumn {
public:
    TListColumn(TListView* owner, int index) : m_pOwner(owner), m_nIndex(index) {}
    int GetIndex() const { return m_nIndex; }
    UnicodeString GetCaption() const { return m_Caption; }
    void SetCaption(const UnicodeString& value);
    // The width the control shows now (the user may have dragged it).
    int GetWidth() const;
    // Kept within MinWidth and MaxWidth where those are set (non-zero).
    void SetWidth(int value);
    int GetMinWidth() const { return m_nMinWidth; }
    void SetMinWidth(int value);
    int GetMaxWidth() const { return m_nMaxWidth; }
    void SetMaxWidth(int value);

private:
    friend class TListView;
    void Apply();
    TListView* m_pOwner;
    int m_nIndex;
    UnicodeString m_Caption;
    int m_nWidth = 50;
    int m_nMinWidth = 0;
    int m_nMaxWidth = 0;
};

class TListColumns {
public:
    explicit TListColumns(TListView* owner) : m_pOwner(owner) {}
    ~TListColumns();
    TListColumn* Add();
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    TListColumn* GetItem(int index) const { return m_Items.at(index); }

private:
    friend class TListView;
    TListView* m_pOwner;
    std::vector<TListColumn*> m_Items;
};

// The texts after an item's caption: sub-item i shows in column i + 1.
class TListSubItems {
public:
    explicit TListSubItems(TListItem* item) : m_pItem(item) {}
    int Add(const UnicodeString& text);
    int GetCount() const { return static_cast<int>(m_Texts.size()); }
    const UnicodeString& Get(int index) const { return m_Texts.at(index); }
    void Set(int index, const UnicodeString& text);

private:
    friend class TListItem;
    TListItem* m_pItem;
    std::vector<UnicodeString> m_Texts;
};

class TListItem {
public:
    TListItem(TListView* owner, int index) : m_pOwner(owner), m_nIndex(index), m_SubItems(this) {}
    int GetIndex() const { return m_nIndex; }
    TListView* GetOwner() const { return m_pOwner; }
    UnicodeString GetCaption() const { return m_Caption; }
    void SetCaption(const UnicodeString& value);
    TListSubItems* GetSubItems() { return &m_SubItems; }
    bool GetChecked() const;
    void SetChecked(bool value);

private:
    friend class TListView;
    friend class TListSubItems;
    void Apply();
    TListView* m_pOwner;
    int m_nIndex;
    UnicodeString m_Caption;
    TListSubItems m_SubItems;
    bool m_bChecked = false;
};

class TListItems {
public:
    explicit TListItems(TListView* owner) : m_pOwner(owner) {}
    ~TListItems();
    TListItem* Add();
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    TListItem* GetItem(int index) const { return m_Items.at(index); }

private:
    friend class TListView;
    TListView* m_pOwner;
    std::vector<TListItem*> m_Items;
};

class TListView : public TWinControl {
public:
    explicit TListView(TComponent* AOwner = nullptr);
    ~TListView() override;
    const char* ClassName() const override { return "TListView"; }

    // Styles; they take effect when the window is made.
    bool Checkboxes = false;
    TViewStyle ViewStyle = vsIcon;
    bool ReadOnly = false;
    bool ColumnClick = true;

    TListColumns* GetColumns() { return &m_Columns; }
    TListItems* GetItems() { return &m_Items; }

    // An item's state (its tick, its selection) or its text changed.
    TLVChangeEvent OnChange;

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateHandle() override;

private:
    friend class TListColumn;
    friend class TListItem;
    friend class TListSubItems;
    friend class TListItems;
    friend class TListColumns;
    HWND ListHandle();
    // Like the platform's own view, a view on a parent works through its
    // window from the first use on: the window is made when missing.
    bool EnsureWindow();
    void InsertColumnWindow(TListColumn* column);
    void InsertItemWindow(TListItem* item);
    void SetItemTextWindow(int item, int subItem, const UnicodeString& text);

    TListColumns m_Columns;
    TListItems m_Items;
    bool m_bFilling = false;
};
