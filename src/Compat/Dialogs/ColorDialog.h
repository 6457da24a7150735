// The program's colour picker: a colour area with a bar for the third component, six modes (hue,
// saturation, brightness, red, green, blue), entry fields for every component and a hexadecimal
// colour, an optional transparency bar, an old/new swatch and sixteen custom colours kept in
// the settings (section "Colors", keys "Color0" to "Color15"). The window is built in code.
// Main thread only.
#pragma once

#include "Compat/Controls/Forms.h"
#include "Compat/Dialogs/ColorControls.h"

#include <QString>
#include <array>
#include <cstdint>

class TButton;
class TCustomIniFile;
class TEdit;
class TLabel;
class TRadioButton;
class TShape;

// The picker window. Built on the first Alpha assignment or ShowModal.
class TKTColorDialogForm : public TForm {
public:
    using inherited = TForm;
    explicit TKTColorDialogForm(TComponent* owner = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    uint8_t Alpha();
    void SetAlpha(uint8_t v);
    bool EnableAlpha() const { return FEnableAlpha; }
    void SetEnableAlpha(bool v) { FEnableAlpha = v; }
    TCustomIniFile* ColorStore() const { return FColorStore; }
    void SetColorStore(TCustomIniFile* v) { FColorStore = v; }
    // A custom colour slot; 0x1FFFFFFF and no change outside 0..15.
    TColor GetFavoriteColors(int index);
    void SetFavoriteColors(int index, TColor color);

    // Shows the window modally; with a colour store the custom colours are loaded before and,
    // after OK, saved. Color follows the hexadecimal field whatever the result.
    TModalResult ShowModal() override;
    bool Execute();
    // Builds the window (once).
    void Build();

    // The controls, for the window's users and tests.
    enum TField : uint8_t { fHue, fSaturation, fBrightness, fRed, fGreen, fBlue };
    TKTColorPickerRect* Area() const { return FArea; }
    TKTColorBar* Bar() const { return FBar; }
    TKTTransparencyBar* AlphaBar() const { return FAlphaBar; }
    TKTColorFieldOldNew* OldNew() const { return FOldNew; }
    TRadioButton* Radio(TField f) const { return FRadios[f]; }
    TEdit* Field(TField f) const { return FFields[f]; }
    TEdit* HexField() const { return FHex; }
    TColorField* Slot(int index) const { return FSlots[size_t(index)]; }
    TButton* OKButton() const { return FOK; }
    TButton* CancelButton() const { return FCancel; }
    TButton* AddButton() const { return FAdd; }
    TShape* SelectionFrame() const { return FSelectionFrame; }
    TShape* NextSlotFrame() const { return FNextFrame; }
    int NextSlot() const { return FNextSlot; }
    // 'H', 'S', 'V', 'R', 'G' or 'B': the checked radio button's.
    QChar Mode() const;

    // The handlers, also run by code.
    void ModeClicked(TField f);
    void AreaChanged();
    void HsvFieldChanged();
    void RgbFieldChanged();
    void HexChanged();
    void SlotClicked(int index);
    void AddClicked();

private:
    uint8_t BarValueFor(TColor color) const;
    // Bar, transparency bar and colour area to a colour (hsv its HSV).
    void ShowColorInBarAndArea(TColor color, const THSVTriple& hsv);
    void SetField(TField f, int value);
    void FrameAround(TShape* frame, TColorField* slot);

    TColor FColor = 0xFFFFFF;
    bool FEnableAlpha = false;
    TCustomIniFile* FColorStore = nullptr;
    int FNextSlot = 0;
    bool FUpdating = false;
    bool FBuilt = false;
    TKTColorPickerRect* FArea = nullptr;
    TKTColorBar* FBar = nullptr;
    TKTTransparencyBar* FAlphaBar = nullptr;
    TKTColorFieldOldNew* FOldNew = nullptr;
    std::array<TRadioButton*, 6> FRadios{};
    std::array<TEdit*, 6> FFields{};
    TEdit* FHex = nullptr;
    TLabel* FHexLabel = nullptr;
    std::array<TColorField*, 16> FSlots{};
    TShape* FSelectionFrame = nullptr;
    TShape* FNextFrame = nullptr;
    TButton* FOK = nullptr;
    TButton* FCancel = nullptr;
    TButton* FAdd = nullptr;
};

// The colour dialog component: Execute shows a TKTColorDialogForm and, after OK, takes its Color,
// Alpha, Caption and EnableAlpha back. Answers through the test hook while one is installed.
class TKTColorDialog : public TComponent {
public:
    using inherited = TComponent;
    explicit TKTColorDialog(TComponent* owner = nullptr);

    bool Execute();

    bool EnableAlpha() const { return FEnableAlpha; }
    void SetEnableAlpha(bool v) { FEnableAlpha = v; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    uint8_t Alpha() const { return FAlpha; }
    void SetAlpha(uint8_t v) { FAlpha = v; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    TCustomIniFile* ColorStore() const { return FColorStore; }
    void SetColorStore(TCustomIniFile* v) { FColorStore = v; }
    TColor GetFavoriteColors(int index) const;
    void SetFavoriteColors(int index, TColor color);

private:
    bool FEnableAlpha = false;
    TColor FColor = 0;
    uint8_t FAlpha = 255;
    QString FCaption = QStringLiteral("Color Picker");
    TCustomIniFile* FColorStore = nullptr;
    std::array<TColor, 16> FFavorites;
};
