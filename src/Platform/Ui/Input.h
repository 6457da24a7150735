// What the platform's input callbacks carry: shift states, mouse buttons, virtual-key codes and
// the files of a drag. Conversions from Qt's events; any thread.
#pragma once

#include <QPointF>
#include <QStringList>

#include <cstdint>

namespace Ui {

// The physical Ctrl key is ssCtrl, the Super (Meta) key is ssCommand, as the key shortcuts of
// the program expect. ssHorizontal marks a sideways wheel turn.
enum TShiftStateFlag : uint16_t {
    ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4, ssLeft = 0x8, ssRight = 0x10, ssMiddle = 0x20,
    ssDouble = 0x40, ssTouch = 0x80, ssPen = 0x100, ssCommand = 0x200, ssHorizontal = 0x400
};
using TShiftState = uint16_t;

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Modifier keys and pressed mouse buttons as a shift state (Qt::KeyboardModifiers and
// Qt::MouseButtons as plain numbers, so that this header pulls in no Qt event header).
TShiftState ShiftStateFromQt(unsigned modifiers, unsigned buttons);
// The shift flag of a button (ssLeft, ssRight, ssMiddle).
TShiftState ButtonShift(TMouseButton button);

// The one table of keys: Windows virtual-key codes (vkLeft 37, 'A' 65, F1 112 …) of Qt keys, for
// key events, menus and shortcut texts; 0 for a key without one. The key may carry
// Qt::KeypadModifier (a key of the numeric pad: digits 96-105, * 106, + 107, - 109, . 110, / 111).
uint16_t VirtualKeyFromQtKey(int qtKey);
// The Qt key of a virtual-key code (the first of the table where two share one); 0 for none.
int QtKeyFromVirtualKey(uint16_t vk);
// The Qt key that the physical key of an X key code (a key event's native scan code) has at the
// base level of the active keyboard layout (Shift+1 of a US layout: Qt::Key_1; of a German one,
// Shift+7: Qt::Key_7); 0 without an X display or for a key outside Latin-1.
int LayoutBaseQtKey(uint32_t scanCode, uint32_t nativeModifiers);

// What a drag over a control offers. Only files are carried between programs.
struct TDragObject {
    QStringList Files;  // local paths
    QPointF Position;   // in the control's coordinates
};

enum class TDragOperation : uint8_t { None, Move, Copy, Link };

} // namespace Ui
