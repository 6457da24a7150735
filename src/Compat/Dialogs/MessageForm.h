// The layer's own message window, which MessageDlg shows inside a modal window of ours.
#pragma once

#include "Compat/Controls/Forms.h"
#include "Compat/Dialogs/MessageDlg.h"

class TLabel;

// The layer's own message window.
class TMessageForm : public TForm {
public:
    using inherited = TForm;
    using TForm::TForm;
    TLabel* Message = nullptr;
};

// Builds the layer's message window without showing it; the caller owns it. The default button
// is marked default and focused when shown; it must be in buttons to count.
TMessageForm* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                  TMsgDlgBtn defaultButton);
