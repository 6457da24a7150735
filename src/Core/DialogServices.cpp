#include "Core/DialogServices.h"

#include "Platform/Ui/MessageDialog.h"

#include <QApplication>
#include <QKeySequence>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

TMessageDlgHook& Hook()
{
    static TMessageDlgHook hook;
    return hook;
}

struct TKeyPair {
    int QtKey;
    uint8_t Vk;
};

// Qt keys and their Windows virtual-key codes, beside letters, digits and F-keys.
constexpr TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Return, 0x0D},   {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},     {Qt::Key_Escape, 0x1B},   {Qt::Key_Space, 0x20},    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},      {Qt::Key_Home, 0x24},     {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},    {Qt::Key_Down, 0x28},     {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0xBB},     {Qt::Key_Comma, 0xBC},
    {Qt::Key_Minus, 0xBD},     {Qt::Key_Period, 0xBE},   {Qt::Key_Slash, 0xBF},    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
};

int VkFromQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    for (const TKeyPair& p : KeyTable)
        if (p.QtKey == key)
            return p.Vk;
    return 0;
}

int QtKeyFromVk(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const TKeyPair& p : KeyTable)
        if (p.Vk == vk)
            return p.QtKey;
    return 0;
}

} // namespace

int32_t MessageDlg(const QString& text, TMsgDlgType type, uint32_t buttons, int32_t helpContext)
{
    (void)helpContext;
    // Also kept in the log: a message met before the application exists is shown nowhere else.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (Hook()) {
        Hook()(text, type);
        return mrOk;
    }
    // The dialog needs the widget application and its thread; start-up messages before the
    // first form exist still get their dialog, those before the application only the log.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return mrOk;
    static constexpr std::pair<uint32_t, Ui::TMsgDlgBtn> Buttons[] = {
        {mbYes, Ui::TMsgDlgBtn::mbYes},     {mbNo, Ui::TMsgDlgBtn::mbNo},       {mbOK, Ui::TMsgDlgBtn::mbOK},
        {mbCancel, Ui::TMsgDlgBtn::mbCancel}, {mbAbort, Ui::TMsgDlgBtn::mbAbort}, {mbRetry, Ui::TMsgDlgBtn::mbRetry},
        {mbIgnore, Ui::TMsgDlgBtn::mbIgnore}, {mbHelp, Ui::TMsgDlgBtn::mbHelp},
    };
    std::vector<Ui::TMsgDlgBtn> shown;
    for (const auto& [bit, button] : Buttons)
        if (buttons & bit)
            shown.push_back(button);
    if (shown.empty())
        shown.push_back(Ui::TMsgDlgBtn::mbOK);
    static constexpr Ui::TMsgDlgType Types[] = {Ui::TMsgDlgType::mtWarning, Ui::TMsgDlgType::mtError,
                                                Ui::TMsgDlgType::mtInformation, Ui::TMsgDlgType::mtConfirmation,
                                                Ui::TMsgDlgType::mtCustom};
    const Ui::TMsgDlgType kind = type <= mtCustom ? Types[type] : Ui::TMsgDlgType::mtCustom;
    return Ui::MessageDlg(text, kind, shown, shown.front());
}

void SetMessageDlgHook(TMessageDlgHook hook) { Hook() = std::move(hook); }

TShortCut TextToShortCut(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // A lone "+" is the plus key, not a separator.
    const QKeySequence seq = t == QStringLiteral("+") ? QKeySequence(Qt::Key_Plus)
                                                      : QKeySequence::fromString(t, QKeySequence::PortableText);
    if (seq.count() != 1)
        return 0;
    const QKeyCombination combo = seq[0];
    const int vk = VkFromQtKey(combo.key());
    if (vk == 0)
        return 0;
    TShortCut result = TShortCut(vk);
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        result |= scShift;
    if (mods & Qt::ControlModifier)
        result |= scCtrl;
    if (mods & Qt::AltModifier)
        result |= scAlt;
    if (mods & Qt::MetaModifier)
        result |= scCommand;
    return result;
}

QString ShortCutToText(TShortCut shortCut)
{
    const int key = QtKeyFromVk(shortCut & 0xFF);
    if (key == 0)
        return {};
    Qt::KeyboardModifiers mods;
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    if (shortCut & scCommand)
        mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key))).toString(QKeySequence::PortableText);
}

QString StripHotkey(const QString& caption)
{
    QString text = caption;
    const QLocale::Language lang = QLocale().language();
    if (lang == QLocale::Chinese || lang == QLocale::Japanese || lang == QLocale::Korean) {
        static const QRegularExpression group(QStringLiteral("\\(&.\\)"));
        text.remove(group);
    }
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                result += u'&';
                ++i;
            }
            continue;
        }
        result += text[i];
    }
    return result;
}
