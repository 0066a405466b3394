#pragma once
// Base classes and event types of the platform layer.

#include "SysTypes.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
    // Class name as the design spells it, for messages.
    virtual const char* ClassName() const { return "TObject"; }
};

// Raised when one persistent object cannot take the values of another.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& msg) : std::runtime_error(msg) {}
};

class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
    // Takes the values of Source: Source->AssignTo(this), which fails with
    // EConvertError unless a class overrides it for the pair.
    virtual void Assign(TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest);
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Component states as a bit set.
using TComponentState = unsigned;
constexpr TComponentState csLoading = 1;
constexpr TComponentState csReading = 2;
constexpr TComponentState csDesigning = 4;
constexpr TComponentState csDestroying = 8;

// A persistent object with an owner. The owner frees the components created
// with it as owner when it is freed itself, the newest first; a component
// freed earlier leaves its owner's list on its own.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    const char* ClassName() const override { return "TComponent"; }

    TComponent* GetOwner() const { return m_pOwner; }
    int GetComponentCount() const { return static_cast<int>(m_Components.size()); }
    TComponent* GetComponent(int index) const { return m_Components.at(index); }

    TComponentState GetComponentState() const { return m_State; }
    bool HasState(TComponentState s) const { return (m_State & s) != 0; }
    // Marks the component as being read from a stream (csLoading, csReading)
    // and back; Loaded runs when reading ends.
    void BeginReading() { m_State |= csLoading | csReading; }
    void EndReading();

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, the newest first.
    void DestroyComponents();

    std::wstring Name;
    intptr_t Tag = 0;

protected:
    virtual void Loaded() {}
    // Set before the derived parts go away, so that they can tell.
    void Destroying() { m_State |= csDestroying; }

private:
    TComponent* m_pOwner = nullptr;
    std::vector<TComponent*> m_Components;
    TComponentState m_State = 0;
};
