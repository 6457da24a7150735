// Named integer types of component streams: colours, alpha colours, cursors and font character
// sets. A value that has a name is stored as that identifier ("clNone"); reading accepts the
// name or the number.
#pragma once

#include <QString>

// Type names under which the tables are registered; a property declares its type with
// .Named(ColorTypeName) and so on.
inline const QString ColorTypeName = QStringLiteral("TColor");
inline const QString AlphaColorTypeName = QStringLiteral("TAlphaColor");
inline const QString CursorTypeName = QStringLiteral("TCursor");
// The font character sets, named as the graphics layer names them ("ANSI_CHARSET" …).
inline const QString FontCharsetTypeName = QStringLiteral("TFontCharset");

// Registers the cursor table alone (the control layer's start-up, when nobody did).
void RegisterCursorIdents();
// Registers the colour, alpha-colour, cursor and font-charset tables (start-up, after
// RegisterRtlClasses).
void RegisterStreamingIdents();
