/*
 * Answers the Windows colour-chooser call with the program's colour dialog, seeded from rgbResult
 * and written back only on OK.
 */
#include "Compat/Dialogs/ChooseColor.h"

#include "Compat/Dialogs/ColorDialog.h"

#include <memory>

BOOL ChooseColor(CHOOSECOLORW& record)
{
    auto dialog = std::make_unique<TKTColorDialog>();
    dialog->SetColor(TColor(record.rgbResult));
    if (!dialog->Execute())
        return FALSE_BOOL;
    record.rgbResult = COLORREF(dialog->Color());
    return TRUE_BOOL;
}
