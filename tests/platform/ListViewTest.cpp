// The list view against the real comctl32 report view: what the window shows
// is read back with the list view's own messages.
#include "ComCtrls.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring CellText(HWND list, int item, int sub)
{
    wchar_t buf[256] = {};
    LVITEMW it = {};
    it.iSubItem = sub;
    it.pszText = buf;
    // Counts characters including the closing zero, so longer texts are cut at 255. A cell without
    // text gives an empty string.
    it.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
    return buf;
}

std::wstring ColumnCaption(HWND list, int col)
{
    wchar_t buf[256] = {};
    LVCOLUMNW c = {};
    // Names the fields that are valid. Without it the list view would leave the text out.
    c.mask = LVCF_TEXT;
    c.pszText = buf;
    c.cchTextMax = 256;
    SendMessageW(list, LVM_GETCOLUMNW, col, reinterpret_cast<LPARAM>(&c));
    return buf;
}

struct ListFixture : ::testing::Test {
    ListFixture()
    {
        form.SetBorderStyle(bsNone);
        form.SetBounds(0, 0, 400, 300);
        list = new TListView(&form);
        // These are set before the list has a parent and thus before its window exists, so they
        // have to be carried into the window when it is created.
        list->Checkboxes = true;
        list->ViewStyle = vsReport;
        list->ReadOnly = true;
        list->ColumnClick = false;
        list->SetParent(&form);
        list->SetBounds(5, 5, 380, 280);
        for (const wchar_t* caption : {L"Application", L"State", L"Size"})
            list->GetColumns()->Add()->SetCaption(caption);
    }
    // Column 0 shows the caption, so the first entry of subs appears in column 1.
    TListItem* AddRow(const std::wstring& caption, std::vector<std::wstring> subs)
    {
        TListItem* item = list->GetItems()->Add();
        item->SetCaption(caption);
        for (const auto& s : subs)
            item->GetSubItems()->Add(s);
        return item;
    }
    // Owns the list, which is freed with it. The raw pointer below is only borrowed.
    TForm form{nullptr};
    TListView* list;
};

} // namespace

TEST_F(ListFixture, ReportViewWithCheckBoxesShowsColumnsAndCells)
{
    HWND h = list->GetHandle();
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    EXPECT_EQ(LVS_REPORT, style & LVS_TYPEMASK);
    // ColumnClick = false becomes LVS_NOSORTHEADER, and ReadOnly = true shows as the missing
    // LVS_EDITLABELS.
    EXPECT_TRUE(style & LVS_NOSORTHEADER);
    EXPECT_FALSE(style & LVS_EDITLABELS);
    EXPECT_TRUE(SendMessageW(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES);

    list->GetColumns()->GetItem(0)->SetWidth(260);
    list->GetColumns()->GetItem(1)->SetCaption(L"Zustand");
    AddRow(L"Lumen", {L"none", L"12.5"});
    AddRow(L"Tempo", {L"Installed", L"30"});
    // Changes a row already in the window. Sub-item 0 is column 1 there, which is where CellText
    // looks for it below.
    list->GetItems()->GetItem(1)->GetSubItems()->Set(0, L"Installing...");

    EXPECT_EQ(L"Application", ColumnCaption(h, 0));
    EXPECT_EQ(L"Zustand", ColumnCaption(h, 1));
    EXPECT_EQ(260, list->GetColumns()->GetItem(0)->GetWidth());
    EXPECT_EQ(2, SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(L"Lumen", CellText(h, 0, 0));
    EXPECT_EQ(L"12.5", CellText(h, 0, 2));
    EXPECT_EQ(L"Installing...", CellText(h, 1, 1));
    EXPECT_EQ(L"Installing...", list->GetItems()->GetItem(1)->GetSubItems()->Get(0));
}

TEST_F(ListFixture, ChangeEventOncePerTickThatReallyChanges)
{
    TListItem* a = AddRow(L"A", {});
    TListItem* b = AddRow(L"B", {});
    // Ticked before the handler is attached, so this one is not recorded.
    a->SetChecked(true);
    std::vector<int> changed;
    list->OnChange = [&](TObject* sender, TListItem* item, TItemChange kind) {
        EXPECT_EQ(list, sender);
        // Other kinds of change may be reported too, for instance for texts. Only a change of
        // state can be a tick.
        if (kind == ctState)
            changed.push_back(item->GetIndex());
    };
    a->SetChecked(true);   // no change
    b->SetChecked(true);
    a->SetChecked(false);
    b->SetChecked(false);
    b->SetChecked(false);  // no change
    // The real changes are b on, a off and b off, which gives the indexes 1, 0, 1.
    EXPECT_EQ((std::vector<int>{1, 0, 1}), changed);
    EXPECT_FALSE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
}

TEST_F(ListFixture, TickMadeInTheWindowIsSeenByTheItem)
{
    TListItem* a = AddRow(L"A", {});
    int events = 0;
    list->OnChange = [&](TObject*, TListItem*, TItemChange) { ++events; };
    // What a click on the check box does to the control.
    LVITEMW st = {};
    // Limits the change to the check box image and leaves selection and focus alone.
    st.stateMask = LVIS_STATEIMAGEMASK;
    // The check box is a state image: 1 is the empty box and 2 the ticked one.
    st.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageW(list->GetHandle(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
    // Nobody called SetChecked, so the item must have learned of the tick from the window.
    EXPECT_TRUE(a->GetChecked());
    EXPECT_EQ(1, events);
}

TEST_F(ListFixture, MaxWidthKeepsAColumnNarrow)
{
    TListColumn* c = list->GetColumns()->GetItem(2);
    c->SetWidth(100);
    c->SetWidth(0);
    c->SetMinWidth(0);
    c->SetMaxWidth(1);
    // The limit of 1 applies to widths set later as well: 80 must not get through.
    c->SetWidth(80);
    EXPECT_LE(c->GetWidth(), 1);
}

TEST(TListView, ItemsMadeBeforeTheWindowAppearInIt)
{
    TForm form(nullptr);
    auto* list = new TListView(&form);
    list->Checkboxes = true;
    list->ViewStyle = vsReport;
    list->GetColumns()->Add()->SetCaption(L"Name");
    // The list has no parent yet, so column, caption and tick can be kept only in the objects
    // themselves.
    TListItem* item = list->GetItems()->Add();
    item->SetCaption(L"Early");
    item->SetChecked(true);
    list->SetParent(&form);
    // The window is needed from here on, and everything set so far must be copied into it, tick
    // included.
    HWND h = list->GetHandle();
    EXPECT_EQ(L"Early", CellText(h, 0, 0));
    EXPECT_TRUE(item->GetChecked());
    EXPECT_EQ(L"Name", ColumnCaption(h, 0));
}
