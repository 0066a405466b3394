/*
 * Keeps columns, items, sub-item texts and ticks in objects of its own and mirrors them to a list
 * view window. A change is stored first and then sent on if EnsureWindow finds or makes the
 * window; a view without a parent just stores it. CreateHandle fills a new window from the stored
 * data, so the window can be destroyed and made again. In the other direction, change
 * notifications arrive in Dispatch, which updates the stored tick and raises OnChange.
 */
#include "ComCtrls.h"

#include "SystemApi.h"

#include <commctrl.h>

#include <algorithm>

namespace {

void EnsureCommonControls()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    sysapi::InitCommonControlsEx(&icc);
}

} // namespace

// ---------------------------------------------------------------- columns

void TListColumn::SetCaption(const UnicodeString& value)
{
    m_Caption = value;
    Apply();
}

int TListColumn::GetWidth() const
{
    if (m_pOwner->EnsureWindow())
        return static_cast<int>(
            SendMessageW(m_pOwner->ListHandle(), LVM_GETCOLUMNWIDTH, m_nIndex, 0));
    return m_nWidth;
}

void TListColumn::SetWidth(int value)
{
    // The minimum is applied last and wins over a smaller maximum: with a maximum of 100 and a
    // minimum of 120, a request for 110 becomes 100 and then 120. A limit of 0 is not applied.
    if (m_nMaxWidth > 0 && value > m_nMaxWidth)
        value = m_nMaxWidth;
    if (m_nMinWidth > 0 && value < m_nMinWidth)
        value = m_nMinWidth;
    m_nWidth = value;
    Apply();
}

void TListColumn::SetMinWidth(int value)
{
    m_nMinWidth = value;
    // The limit is stored before SetWidth runs, so the clamping there already works with the new
    // value.
    if (m_nMinWidth > 0 && m_nWidth < m_nMinWidth)
        SetWidth(m_nMinWidth);
}

void TListColumn::SetMaxWidth(int value)
{
    m_nMaxWidth = value;
    if (m_nMaxWidth > 0 && m_nWidth > m_nMaxWidth)
        SetWidth(m_nMaxWidth);
}

void TListColumn::Apply()
{
    if (!m_pOwner->EnsureWindow())
        return;
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    // The structure serves reading and writing alike and so wants a non-const pointer; setting a
    // column just reads the text.
    col.pszText = const_cast<wchar_t*>(m_Caption.c_str());
    col.cx = m_nWidth;
    SendMessageW(m_pOwner->ListHandle(), LVM_SETCOLUMNW, m_nIndex,
                 reinterpret_cast<LPARAM>(&col));
}

TListColumns::~TListColumns()
{
    for (TListColumn* c : m_Items)
        delete c;
}

TListColumn* TListColumns::Add()
{
    // The window first: a window made now shows the columns held so far.
    const bool window = m_pOwner->EnsureWindow();
    // The count before the push is the new column's index, so the first column gets 0, the
    // position it takes in the window.
    auto* c = new TListColumn(m_pOwner, GetCount());
    m_Items.push_back(c);
    if (window)
        m_pOwner->InsertColumnWindow(c);
    return c;
}

// ---------------------------------------------------------------- items

int TListSubItems::Add(const UnicodeString& text)
{
    m_Texts.push_back(text);
    const int index = GetCount() - 1;
    TListView* view = m_pItem->m_pOwner;
    // Column 0 of the row is the caption, so sub-item 0 goes to column 1.
    if (view->EnsureWindow())
        view->SetItemTextWindow(m_pItem->m_nIndex, index + 1, text);
    return index;
}

void TListSubItems::Set(int index, const UnicodeString& text)
{
    // An index out of range throws here, before the window is touched.
    m_Texts.at(index) = text;
    TListView* view = m_pItem->m_pOwner;
    if (view->EnsureWindow())
        view->SetItemTextWindow(m_pItem->m_nIndex, index + 1, text);
}

void TListItem::SetCaption(const UnicodeString& value)
{
    m_Caption = value;
    if (m_pOwner->EnsureWindow())
        m_pOwner->SetItemTextWindow(m_nIndex, 0, value);
}

bool TListItem::GetChecked() const
{
    // The tick as set here or as the control last reported it (every change
    // of a tick in the window comes back through its change notification);
    // asking the window instead costs a message per row, and a summary over
    // all rows after every row's change would grow with the square of them.
    return m_bChecked;
}

void TListItem::SetChecked(bool value)
{
    // The window already shows a tick that does not change.
    if (value == m_bChecked && m_pOwner->HandleAllocated())
        return;
    m_bChecked = value;
    if (!m_pOwner->EnsureWindow())
        return;
    LVITEMW item = {};
    // The mask limits the change to the tick bits, so selection and focus stay as they are. State
    // image 1 is the empty box and 2 the ticked one; for a tick the macro gives 2 << 12 = 0x2000.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(value ? 2 : 1);
    SendMessageW(m_pOwner->ListHandle(), LVM_SETITEMSTATE, m_nIndex,
                 reinterpret_cast<LPARAM>(&item));
}

void TListItem::Apply()
{
    m_pOwner->InsertItemWindow(this);
}

TListItems::~TListItems()
{
    for (TListItem* i : m_Items)
        delete i;
}

TListItem* TListItems::Add()
{
    // The window has to exist before the item joins the list. Made later, it would be filled with
    // the new item by CreateHandle, and the insertion below would add the row a second time.
    const bool window = m_pOwner->EnsureWindow();
    auto* item = new TListItem(m_pOwner, GetCount());
    // Listed before it is inserted in the window, because Dispatch looks items up by index when
    // the insertion raises a notification.
    m_Items.push_back(item);
    if (window)
        m_pOwner->InsertItemWindow(item);
    return item;
}

// ---------------------------------------------------------------- the view

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner), m_Columns(this), m_Items(this)
{
    EnsureCommonControls();
    TabStop = true;
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView()
{
    // The window goes first, so no notification reaches a half-gone view.
    OnChange = nullptr;
    DestroyHandle();
}

bool TListView::EnsureWindow()
{
    // Without a parent no window is made here, and the callers just keep their values for
    // CreateHandle to show later.
    if (!HandleAllocated() && GetParent())
        HandleNeeded();
    return HandleAllocated();
}

HWND TListView::ListHandle()
{
    return GetHandle();
}

void TListView::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.SystemClass = WC_LISTVIEWW;
    Params.ExStyle |= WS_EX_CLIENTEDGE;
    switch (ViewStyle) {
    case vsIcon:
        Params.Style |= LVS_ICON;
        break;
    case vsSmallIcon:
        Params.Style |= LVS_SMALLICON;
        break;
    case vsList:
        Params.Style |= LVS_LIST;
        break;
    case vsReport:
        Params.Style |= LVS_REPORT;
        break;
    }
    // With this style the control leaves its image lists alone when it is destroyed.
    Params.Style |= LVS_SHAREIMAGELISTS;
    if (!ReadOnly)
        Params.Style |= LVS_EDITLABELS;
    if (!ColumnClick)
        Params.Style |= LVS_NOSORTHEADER;
}

void TListView::CreateHandle()
{
    TWinControl::CreateHandle();
    if (!HandleAllocated())
        return;
    HWND h = GetHandle();
    // The check boxes are switched on before the rows go in, since InsertItemWindow sets a tick
    // image on each row.
    if (Checkboxes)
        SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    // A window made again shows what the view holds; the fill raises no
    // change events of its own.
    m_bFilling = true;
    // While the flag is set Dispatch ignores item changes, so a report about a freshly inserted
    // row cannot overwrite the stored tick before it is sent. Columns precede the items whose
    // texts they show.
    for (TListColumn* c : m_Columns.m_Items)
        InsertColumnWindow(c);
    for (TListItem* i : m_Items.m_Items)
        InsertItemWindow(i);
    m_bFilling = false;
}

void TListView::InsertColumnWindow(TListColumn* column)
{
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<wchar_t*>(column->m_Caption.c_str());
    col.cx = column->m_nWidth;
    col.iSubItem = column->m_nIndex;
    SendMessageW(GetHandle(), LVM_INSERTCOLUMNW, column->m_nIndex,
                 reinterpret_cast<LPARAM>(&col));
}

void TListView::InsertItemWindow(TListItem* item)
{
    LVITEMW it = {};
    // Inserting a row takes the caption alone; the sub-item texts and the tick follow in messages
    // of their own once the row exists.
    it.mask = LVIF_TEXT;
    it.iItem = item->m_nIndex;
    it.pszText = const_cast<wchar_t*>(item->m_Caption.c_str());
    SendMessageW(GetHandle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    for (int s = 0; s < item->m_SubItems.GetCount(); ++s)
        SetItemTextWindow(item->m_nIndex, s + 1, item->m_SubItems.Get(s));
    if (Checkboxes) {
        LVITEMW st = {};
        st.stateMask = LVIS_STATEIMAGEMASK;
        st.state = INDEXTOSTATEIMAGEMASK(item->m_bChecked ? 2 : 1);
        SendMessageW(GetHandle(), LVM_SETITEMSTATE, item->m_nIndex,
                     reinterpret_cast<LPARAM>(&st));
    }
}

void TListView::SetItemTextWindow(int item, int subItem, const UnicodeString& text)
{
    LVITEMW it = {};
    it.iSubItem = subItem;
    it.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(GetHandle(), LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
}

void TListView::Dispatch(TMessage& Message)
{
    if (Message.Msg == CN_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
        // The answer to a notification handled here is 0, and none of them reach the inherited
        // Dispatch.
        Message.Result = 0;
        if (hdr->code == LVN_ITEMCHANGED && !m_bFilling) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(Message.LParam);
            // The control reports index -1 when a change applies to all items; there is no single
            // item to pass on then.
            if (nm->iItem < 0 || nm->iItem >= m_Items.GetCount())
                return;
            TListItem* item = m_Items.GetItem(nm->iItem);
            // The exclusive or shows whether the tick bits differ at all, so a mere selection
            // change leaves the tick alone. A new state of 0x2000 shifted right by 12 gives 2,
            // ticked; 0x1000 gives 1, not ticked.
            if (nm->uChanged & LVIF_STATE) {
                // Keep the tick for a window made again later.
                if ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK)
                    item->m_bChecked = ((nm->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
            }
            if (!OnChange)
                return;
            // One notification raises one event: a state change takes precedence over an image
            // change, and anything else counts as text.
            TItemChange change = ctText;
            if (nm->uChanged & LVIF_STATE)
                change = ctState;
            else if (nm->uChanged & LVIF_IMAGE)
                change = ctImage;
            OnChange(this, item, change);
        }
        return;
    }
    TWinControl::Dispatch(Message);
}
