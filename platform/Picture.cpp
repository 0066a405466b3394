/*
 * Holds at most one bitmap, owned by the picture: made on demand, hooked so that its change
 * notices leave through the picture's own OnChange, and deleted with the picture.
 */
#include "Picture.h"

TPicture::TPicture() = default;

TPicture::~TPicture() { delete m_pBitmap; }

TBitmap* TPicture::GetBitmap()
{
    if (!m_pBitmap) {
        m_pBitmap = new TBitmap();
        m_pBitmap->OnChange = [this](TObject*) { Changed(); };
    }
    return m_pBitmap;
}

void TPicture::SetBitmap(TBitmap* value) { GetBitmap()->Assign(value); }

void TPicture::Assign(TPersistent* Source)
{
    if (!Source) {
        if (m_pBitmap) {
            delete m_pBitmap;
            m_pBitmap = nullptr;
        }
        // The deleted bitmap can no longer report anything, so the change is announced here, even
        // when there was none to delete.
        Changed();
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        // An empty source deletes this picture's bitmap instead of creating an empty one.
        if (!p->m_pBitmap) {
            Assign(nullptr);
            return;
        }
        GetBitmap()->Assign(p->m_pBitmap);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        GetBitmap()->Assign(b);
        return;
    }
    TPersistent::Assign(Source);
}

void TPicture::AssignTo(TPersistent* Dest)
{
    if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
        b->Assign(m_pBitmap);
        return;
    }
    TPersistent::AssignTo(Dest);
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}
