#pragma once
// Base classes and event types of the platform layer.

#include "SysTypes.h"

#include <functional>
#include <stdexcept>
#include <string>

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
