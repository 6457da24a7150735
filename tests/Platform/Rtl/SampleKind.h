// The enumeration the streaming tests of both layers publish, with its names.
#pragma once

#include "Platform/Rtl/TypeInfo.h"

enum TSampleKind : uint8_t { skSong, skBible, skImage };

inline const TEnumNames& SampleKindNames()
{
    static const TEnumNames names(QStringLiteral("TSampleKind"), {"skSong", "skBible", "skImage"});
    return names;
}
