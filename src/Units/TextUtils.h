// Text functions every unit calls: token cutting and splitting, prefix and position tests,
// Unicode clean-up before comparisons, value-list joining, the stdout log, a stopwatch,
// program resources as text and the decoder of digit-group literals.
//
// Positions are 0-based; "absent" is -1. "Without regard to case" means the locale-aware
// comparison with case ignored (QCollator on the system locale). All functions are reentrant
// except the stopwatch, which is meant for the main thread.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Variant.h"
#include "Platform/Ui/Resources.h"
#include "Units/NumberConversions.h"

#include <QByteArray>
#include <QChar>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

using EResNotFound = Ui::EResNotFound; // a program resource that does not exist
// Writing the log or creating a folder failed; ErrorCode is the run-time library's I/O code
// (3 "path not found" for a folder name that is empty) or the system's errno.
class EInOutError : public Exception {
public:
    explicit EInOutError(const QString& message, int errorCode = 0) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// Token cutting and splitting (text marked in-out is the caller's variable).
QString FetchToken(QString& text, QChar separator);            // in-out; no separator: all, text emptied
QString FetchUntil(QString& text, const QString& separator);   // in-out; no separator: "", text kept
QString CutStr(QString& text, qsizetype index, qsizetype count); // in-out
QString CopyBeforeChar(const QString& text, QChar ch);
QString RemoveLastChars(const QString& text, qsizetype count);
QStringList SplitString(const QString& text, QChar separator);       // empty parts kept; "" gives none
QStringList SplitStringTokens(const QString& text, QChar separator); // same parts, cut with FetchToken
QString RemoveChars(const QString& text, const QString& chars);
// Deletes the characters below 256 whose flag is set in the 256-bit set; others always stay.
using TCharSet8 = std::array<bool, 256>;
QString RemoveCharsInSet(const QString& text, const TCharSet8& charSet);
TCharSet8 MakeCharSet8(const QByteArray& members);

// Tests, positions and single characters.
bool StartsWithText(const QString& prefix, const QString& text);
bool StartsWithAnyText(const QString& text, const QStringList& items);
int IndexOfText(const QString& text, const QStringList& items);
bool TextInArray(const QString& text, const QStringList& items);
qsizetype PosText(const QString& subText, const QString& text);       // both upper-cased, then exact
qsizetype FirstPosOfAny(const QString& chars, const QString& text);
qsizetype LastPosOfChar(QChar ch, const QString& text);
int CountChar(const QString& text, QChar ch);
QChar FirstChar(const QString& text);   // QChar(0) for an empty text
QChar LastChar(const QString& text);
int FirstCharCode(const QString& text);
QString FirstCharStr(const QString& text);
int CommonPrefixLengthExact(const QString& a, const QString& b);
int CommonPrefixLength(const QString& a, const QString& b);
bool IsAsciiOrGermanText(const QString& text);
bool StrIsTrue(const QString& text);    // "1", "-1", "true" in any case
// Locale-aware comparison of whole texts (-1, 0, 1); ignoreCase folds the case of all letters.
int CompareTextLocale(const QString& a, const QString& b, bool ignoreCase);

// Unicode clean-up before comparisons.
QString FoldDigits(const QString& text);       // drops U+206E/U+206F, other scripts' digits to ASCII
QString PrecomposeString(const QString& text); // NFC
QString DecomposeString(const QString& text);  // NFD
QString RemoveDiacritics(const QString& text); // NFD, non-spacing marks dropped, NFC
bool SameStrPrecomposed(const QString& a, const QString& b);

// Every occurrence of oldPattern, found without regard to case, replaced by newPattern.
QString ReplaceTextCF(const QString& text, const QString& oldPattern, const QString& newPattern);

// Diagnostics on the standard output. LogLine raises EInOutError when the write fails.
void LogLine(const QString& text);
void LogInt(int64_t value);
void SpeedMeasureStart();
uint32_t SpeedMeasure(const QString& name = QString());

// Small helpers.
template <typename T>
void FreeAndNilObject(T*& object)
{
    T* held = object;
    object = nullptr;
    delete held;
}
inline void DoNothing() {}
inline void DoNothing2() {}
inline void SwapInt(int32_t& a, int32_t& b) { std::swap(a, b); }
inline QPoint MakePoint(int32_t x, int32_t y) { return QPoint(x, y); }

// The program resource `name` (a Qt resource under ":/") as text: UTF-8 after a byte-order mark,
// else code page 1252. A missing resource raises EResNotFound.
QString LoadResourceText(const QString& name);

// Turns a digit-group literal (groups of five decimal digits, at most 18) into its text. A
// malformed literal raises EConvertError without showing its content. Callers never log results.
QString DigitGroupsToStr(const QByteArray& literal);
namespace Internal {
// The reverse, for making literals (texts of at most 35 bytes in code page 1252).
QByteArray StrToDigitGroups(const QByteArray& codePage1252Text);
}

// Joining of typed values with ", ".
class IInterface;
class TClassInfo;
namespace Internal {
QString ClassNameOf(const std::type_info& type);
// The registered class name of an object (the C++ class name when its class is not registered).
QString ObjectClassName(const TObject& object);
QString ClassInfoName(const TClassInfo* classInfo);
template <typename T>
using PointeeOf = std::remove_cv_t<std::remove_pointer_t<T>>;
inline QString ArgText(const QString& v) { return v; }
inline QString ArgText(const char* v) { return QString::fromUtf8(v); }
QString ArgText(const QByteArray& v);   // 8-bit text in the default text code page
inline QString ArgText(QChar v) { return QString(v); }
inline QString ArgText(char v) { return QString(QLatin1Char(v)); }
inline QString ArgText(char16_t v) { return QString(QChar(v)); }
inline QString ArgText(bool v) { return v ? QStringLiteral("-1") : QStringLiteral("0"); }
inline QString ArgText(const TVariant& v) { return v.AsString(); }
template <typename T>
QString ArgText(const T& v)
{
    if constexpr (std::is_integral_v<T>)
        return QString::number(v);
    else if constexpr (std::is_floating_point_v<T>)
        return FloatToStrInvariant(double(v));
    else if constexpr (std::is_pointer_v<T> && std::is_same_v<PointeeOf<T>, TClassInfo>)
        return ClassInfoName(v);   // classes by their name
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, PointeeOf<T>>)
        return v ? ObjectClassName(*v) : QString();   // objects by their class name
    else if constexpr (std::is_pointer_v<T> && std::is_polymorphic_v<PointeeOf<T>>)
        return v ? ClassNameOf(typeid(*v)) : QString();
    else
        static_assert(std::is_pointer_v<T>, "ArgsToStr: unsupported value type");
    return QString();
}
// Plain pointers and interfaces are skipped (an object that is also an interface counts as object).
template <typename T>
constexpr bool IsSkippedArg =
    std::is_pointer_v<T> && !std::is_same_v<T, const char*> && !std::is_same_v<T, char*> &&
    !std::is_same_v<PointeeOf<T>, TClassInfo> &&
    (!std::is_polymorphic_v<PointeeOf<T>> ||
     (std::is_base_of_v<IInterface, PointeeOf<T>> && !std::is_base_of_v<TObject, PointeeOf<T>>));
} // namespace Internal

// The values' texts joined with ", ": integers in decimal, Booleans as "-1"/"0", characters and
// strings as they are, floats as FloatToStrInvariant, variants as text, objects and classes
// (TClassInfo pointers) by class name; plain pointers and interfaces are skipped.
template <typename... Args>
QString ArgsToStr(const Args&... args)
{
    QStringList parts;
    [[maybe_unused]] auto add = [&parts](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (!Internal::IsSkippedArg<T>)
            parts << Internal::ArgText(value);
    };
    (add(args), ...);
    return parts.join(QStringLiteral(", "));
}
