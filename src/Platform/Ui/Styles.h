// Styles of the platform's controls: a control loads its style by name from the style book, finds
// the style's named elements ("text", "foreground", "background", "content" …) and drives its
// triggers ("IsPressed", "IsChecked", "ButtonState=bsDown"); text settings inherit from the
// parent. The look is ours and small; only the lookup by name matters to the controls. Main thread.
#pragma once

#include "Platform/Ui/PlatformBitmap.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {

// One named element of a style; owns its sub-elements.
class TStyleElement {
public:
    explicit TStyleElement(QString styleName = QString()) : StyleName(std::move(styleName)) {}
    QString StyleName;
    TAlphaColor Color = 0;     // fill or text colour; 0 = none
    QString Text;
    TStyleElement* Add(const QString& styleName);
    // The element of that name (ignoring case), this one or below it depth first; nil when none.
    TStyleElement* Find(const QString& styleName);
    int Count() const { return int(FElements.size()); }
    TStyleElement* Elements(int index) const { return FElements[size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TStyleElement>> FElements;
};

using TStyleFactory = std::function<std::unique_ptr<TStyleElement>()>;

// The style book: names (ignoring case) to the factories that build a fresh copy of a style.
// "controlstyle", "panelstyle", "buttonstyle", "labelstyle" and "formstyle" are built in.
void RegisterStyle(const QString& name, TStyleFactory factory);
std::unique_ptr<TStyleElement> LoadStyle(const QString& name); // nil for an unknown name

enum class TTextAlign : uint8_t { Center, Leading, Trailing };
enum class TTextTrimming : uint8_t { None, Character, Word };

// Font, colour, alignment, trimming and word wrap of a control's text.
struct TTextSettings {
    TPlatformFont Font;
    TAlphaColor FontColor = 0xFF000000;
    TTextAlign HorzAlign = TTextAlign::Leading;
    TTextAlign VertAlign = TTextAlign::Center;
    TTextTrimming Trimming = TTextTrimming::None;
    bool WordWrap = false;
    bool operator==(const TTextSettings& o) const
    {
        return Font.Family == o.Font.Family && Font.Size == o.Font.Size && Font.Style == o.Font.Style &&
               FontColor == o.FontColor && HorzAlign == o.HorzAlign && VertAlign == o.VertAlign &&
               Trimming == o.Trimming && WordWrap == o.WordWrap;
    }
};

} // namespace Ui
