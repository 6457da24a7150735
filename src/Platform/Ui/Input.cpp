#include "Platform/Ui/Input.h"

#include <QGuiApplication>
#include <Qt>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
// Xlib defines names that clash with Qt's and ours.
#undef None
#undef KeyPress
#undef KeyRelease
#undef Bool
#undef Status

namespace Ui {

TShiftState ShiftStateFromQt(unsigned modifiers, unsigned buttons)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (modifiers & Qt::MetaModifier)
        s |= ssCommand;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

TShiftState ButtonShift(TMouseButton button)
{
    switch (button) {
    case TMouseButton::mbLeft: return ssLeft;
    case TMouseButton::mbRight: return ssRight;
    case TMouseButton::mbMiddle: return ssMiddle;
    }
    return 0;
}

namespace {
struct TKeyPair {
    int QtKey;
    uint16_t Vk;
};

// Beside letters, digits and function keys. Where two keys share a code the first is the one a
// code names (0xBB is "+", 9 is Tab).
constexpr TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, 0x08},  {Qt::Key_Tab, 0x09},          {Qt::Key_Backtab, 0x09},      {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},        {Qt::Key_Shift, 0x10},        {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},        {Qt::Key_AltGr, 0x12},        {Qt::Key_Pause, 0x13},        {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},     {Qt::Key_Space, 0x20},        {Qt::Key_PageUp, 0x21},       {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},        {Qt::Key_Home, 0x24},         {Qt::Key_Left, 0x25},         {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},         {Qt::Key_Print, 0x2C},        {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},     {Qt::Key_Help, 0x2F},         {Qt::Key_Meta, 0x5B},         {Qt::Key_Super_L, 0x5B},
    {Qt::Key_Super_R, 0x5C},    {Qt::Key_Menu, 0x5D},         {Qt::Key_Asterisk, 0x6A},     {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91}, {Qt::Key_VolumeMute, 0xAD},   {Qt::Key_VolumeDown, 0xAE},   {Qt::Key_VolumeUp, 0xAF},
    {Qt::Key_section, 0xA7},    {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Plus, 0xBB},         {Qt::Key_Equal, 0xBB},
    {Qt::Key_Comma, 0xBC},      {Qt::Key_Minus, 0xBD},        {Qt::Key_Period, 0xBE},       {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_BracketLeft, 0xDB},  {Qt::Key_Backslash, 0xDC},    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_Less, 0xE2},
};

// Keys of the numeric pad (with Qt::KeypadModifier); its digits are computed.
constexpr TKeyPair KeypadTable[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};
} // namespace

uint16_t VirtualKeyFromQtKey(int qtKey)
{
    if (qtKey & Qt::KeypadModifier) {
        const int key = qtKey & ~int(Qt::KeyboardModifierMask);
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return uint16_t(0x60 + (key - Qt::Key_0));
        for (const TKeyPair& p : KeypadTable)
            if (p.QtKey == key)
                return p.Vk;
        // Enter, and the arrows and pages of the pad without Num Lock, are the keys they name.
        qtKey = key;
    }
    qtKey &= ~int(Qt::KeyboardModifierMask);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return uint16_t('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return uint16_t('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(0x70 + (qtKey - Qt::Key_F1));
    for (const TKeyPair& p : KeyTable)
        if (p.QtKey == qtKey)
            return p.Vk;
    return 0;
}

int QtKeyFromVirtualKey(uint16_t vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)
        return int(Qt::KeypadModifier) | (Qt::Key_0 + (vk - 0x60));
    for (const TKeyPair& p : KeyTable)
        if (p.Vk == vk)
            return p.QtKey;
    for (const TKeyPair& p : KeypadTable)
        if (p.Vk == vk)
            return int(Qt::KeypadModifier) | p.QtKey;
    return 0;
}

int LayoutBaseQtKey(uint32_t scanCode, uint32_t nativeModifiers)
{
    if (scanCode < 8 || scanCode > 255 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    // A connection of our own: the keyboard map is read afresh for each call, so a layout
    // switched a moment ago (setxkbmap) is the one answered.
    static Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb)
        return 0;
    KeySym sym = NoSymbol;
    const int groups = XkbKeyNumGroups(xkb, scanCode);
    if (groups > 0) {
        int group = int((nativeModifiers >> 13) & 3); // the group bits of a core event state
        if (group >= groups)
            group = 0;
        sym = XkbKeySymEntry(xkb, scanCode, 0, group);
    }
    XkbFreeKeyboard(xkb, 0, True);
    // Latin-1 key symbols are their characters; Qt keys of letters are the capitals.
    if (sym < 0x20 || sym > 0xFF)
        return 0;
    return int(QChar::toUpper(char32_t(sym)));
}

} // namespace Ui
