#pragma once
// Control base and the input and layout types shared by controls and the
// windowless widgets they host.

#include "Classes.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// A set of TShiftStateItem: which modifier keys and mouse buttons are held.
class TShiftState {
public:
    TShiftState() = default;
    TShiftState(std::initializer_list<TShiftStateItem> items)
    {
        for (TShiftStateItem i : items)
            m_bits |= Bit(i);
    }

    bool Contains(TShiftStateItem i) const { return (m_bits & Bit(i)) != 0; }
    bool Empty() const { return m_bits == 0; }
    TShiftState& operator<<(TShiftStateItem i) { m_bits |= Bit(i); return *this; }
    TShiftState& operator>>(TShiftStateItem i) { m_bits &= ~Bit(i); return *this; }
    bool operator==(const TShiftState& o) const { return m_bits == o.m_bits; }
    bool operator!=(const TShiftState& o) const { return m_bits != o.m_bits; }

private:
    static uint16_t Bit(TShiftStateItem i) { return static_cast<uint16_t>(1u << i); }
    uint16_t m_bits = 0;
};

enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TTextLayout : uint8_t { tlTop = 0, tlCenter = 1, tlBottom = 2 };

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;

// Base of every visual control. Window-backed controls override Invalidate
// to repaint their window; a control without a window has nothing to repaint.
class TControl : public TPersistent {
public:
    TControl() = default;
    ~TControl() override = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const char* ClassName() const override { return "TControl"; }

    virtual void Invalidate() {}
};
