// Mouse cursors for Windows cursor requests: a standard cursor number (IDC_ARROW …), a cursor
// number of the program's own resources, or a resource name, made into a Qt cursor. Qt's system
// shapes where Qt has one, the program's built-in images otherwise, else a monochrome cursor
// read from the program's resources. Main thread (cursors need the GUI application).
#pragma once

#include <QByteArray>
#include <QCursor>
#include <QString>

#include <cstdint>
#include <optional>

constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t IDC_IBEAM = 32513;
constexpr uint32_t IDC_WAIT = 32514;
constexpr uint32_t IDC_CROSS = 32515;
constexpr uint32_t IDC_UPARROW = 32516;
constexpr uint32_t IDC_SIZE = 32640;
constexpr uint32_t IDC_ICON = 32641;
constexpr uint32_t IDC_SIZENWSE = 32642;
constexpr uint32_t IDC_SIZENESW = 32643;
constexpr uint32_t IDC_SIZEWE = 32644;
constexpr uint32_t IDC_SIZENS = 32645;
constexpr uint32_t IDC_SIZEALL = 32646;
constexpr uint32_t IDC_NO = 32648;
constexpr uint32_t IDC_HAND = 32649;
constexpr uint32_t IDC_APPSTARTING = 32650;
constexpr uint32_t IDC_HELP = 32651;

// A built-in cursor by its exact name: "Wait", "AppStarting", "SizeAll", "SizeNWSE", "SizeNESW",
// "Help" (hot spot (10, 10)) or "None" (an empty image, hot spot (0, 0)). Any other name writes
// "LoadBuiltInCursor: Unknown Cursor" to the standard output and gives none.
std::optional<QCursor> LoadBuiltInCursor(const QString& name);

// The cursor for a number below 0x10000 (the table of standard and program cursors; a number
// without an entry reads the resource "C" + number) or for a resource name. A resource missing
// gives the arrow; a resource that is not a 1-bit cursor gives none. Only the program's own
// resources exist, so the module is not looked at.
std::optional<QCursor> LoadCursorFromModule(uint64_t module, uint32_t id);
std::optional<QCursor> LoadCursorFromModule(uint64_t module, const QString& name);

// A cursor resource: x and y hot spot (16-bit), a 40-byte BITMAPINFOHEADER whose height counts
// both masks, 8 bytes of colour table, the XOR mask, then the AND mask, rows bottom-up, each
// DIBRowBytes(width, bits, 32) bytes. Per pixel: AND 0 / XOR 0 opaque black, AND 0 / XOR 1
// opaque white, AND 1 transparent. A bit count other than 1 (0 counts as 1) writes
// "Cursor.BitCount > 1 is not implemented." to the standard output; it and a resource too short
// for its header's masks (or with sizes out of range) give none.
std::optional<QCursor> CursorFromResource(const QByteArray& bytes);
