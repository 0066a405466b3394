/*
 * Copies values by double dispatch and keeps the ownership tree of components. Assign passes the
 * work to the source's AssignTo, whose base form throws, so a class supports a pair by overriding
 * it. A component's place in its owner's list and its owner pointer change together, and its
 * destructor frees what it owns before it leaves that list.
 */
#include "Classes.h"

void TPersistent::Assign(TPersistent* Source)
{
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " +
                        (Dest ? Dest->ClassName() : "nil"));
}

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    DestroyComponents();
    if (m_pOwner)
        m_pOwner->RemoveComponent(this);
}

void TComponent::EndReading()
{
    m_State &= ~(csLoading | csReading);
    Loaded();
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->m_pOwner == this)
        return;
    if (component->m_pOwner)
        component->m_pOwner->RemoveComponent(component);
    m_Components.push_back(component);
    component->m_pOwner = this;
}

void TComponent::RemoveComponent(TComponent* component)
{
    // Searched from the back, where the newest components are; an unlisted component is left
    // untouched.
    for (size_t i = m_Components.size(); i-- > 0;) {
        if (m_Components[i] == component) {
            m_Components.erase(m_Components.begin() + static_cast<std::ptrdiff_t>(i));
            component->m_pOwner = nullptr;
            return;
        }
    }
}

void TComponent::DestroyComponents()
{
    // A component may free others it owns or that are its children, so take
    // the newest still listed each time round.
    while (!m_Components.empty()) {
        TComponent* last = m_Components.back();
        m_Components.pop_back();
        // With the owner cleared, the component's destructor does not come back to
        // RemoveComponent.
        last->m_pOwner = nullptr;
        delete last;
    }
}
