// The run-time library's integer readers that the colour texts and the number conversions share.
// Value functions; any thread.
#pragma once

#include <QString>
#include <cstdint>

// Integer literal: "+", "-", "$" or a decimal digit first; after "$" hexadecimal digits, else
// decimal digits. "0x1F" is not a literal here (TryStrToInt64Ex still reads it).
bool IsIntegerString(const QString& text);
// The run-time library's integer conversion: optional sign, decimal digits or hexadecimal after
// "$", "0x" or "0X". False for anything else and for values outside 64 bits (hexadecimal may
// use all 64 bits, as a two's-complement pattern).
bool TryStrToInt64Ex(const QString& text, int64_t& value);
