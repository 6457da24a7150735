// Hot-key markers of captions ("&File"). Any thread.
#pragma once

#include <QString>

// Whether the system locale is a far-east one (Chinese, Japanese, Korean), whose captions carry
// their hotkeys as a "(&X)" group after the text.
bool IsFarEastLocale();
// The caption without its "&" hot-key markers (of "&&" the second stays); on a far-east locale a
// parenthesised "(&X)" group goes as a whole.
QString StripHotkey(const QString& caption);
// The hotkey character of a caption ("" when none): the character after the last single "&"
// (defined with the controls' accelerators, TextControls.cpp).
QString GetHotkey(const QString& caption);
// Whether two captions are the same without their hotkey markers and without regard to case.
bool AnsiSameCaption(const QString& a, const QString& b);
// Gives a caption the hotkey: on captions with other letters or numbers (CJK text) a "(&X)"
// group is appended (before a trailing "..."); otherwise an "&" goes before the character at
// the 1-based index when index > 0.
QString InsertHotkeyFarEastFormat(const QString& caption, QChar hotKey, int index);
// The characters that automatic hotkeys are chosen from.
const QString& HotkeyCandidates();
