// The text form of component streams ("object Name: TClass ... end") and its conversion to
// and from the binary "TPF0" form. Both directions check every length and count; bad input
// raises EReadError (binary) or EParserError with the line number (text).
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QString>

class TStream;

QV_DECLARE_EXCEPTION(EParserError, EReadError); // "<what> on line <n>"

// Converts one binary object from input's position into text appended at output's position.
// The text is ASCII, or UTF-8 with a byte-order mark when an identifier is not ASCII.
void ObjectBinaryToText(TStream& input, TStream& output);
// Converts one text object from input's position (a UTF-8 byte-order mark is skipped) into
// the binary form appended at output's position.
void ObjectTextToBinary(TStream& input, TStream& output);

// The text form's number formats: 80-bit and double values as fixed point with 16 significant
// digits and 18 decimals ("1.300000000000000000"), in exponent form below 0.001 and from 1E16
// up; single, currency and date values in their shortest form. All independent of the user's
// locale: "." is always the decimal separator.
QString FormatExtendedText(long double value);
QString FormatShortestText(double value);
QString FormatSingleText(float value);
