#include "Compat/Controls/ComObj.h"

namespace {

// The system's text for a COM result. This platform keeps no message table for HRESULTs, so
// there is none and the caller's fallback text applies.
QString SystemTextOf(HRESULT) { return QString(); }

QString OleMessage(const QString& message, HRESULT errorCode)
{
    if (!message.isEmpty())
        return message;
    const QString system = SystemTextOf(errorCode);
    if (!system.isEmpty())
        return system;
    return QStringLiteral("OLE error ") + QString::number(uint32_t(errorCode), 16).rightJustified(8, u'0').toUpper();
}

} // namespace

EOleSysError::EOleSysError(const QString& message, HRESULT errorCode, int helpContext)
    : EOleError(OleMessage(message, errorCode)), FErrorCode(errorCode), FHelpContext(helpContext)
{
}

EOleException::EOleException(const QString& message, HRESULT errorCode, const QString& source,
                             const QString& helpFile, int helpContext)
    : EOleSysError(TrimPunctuation(message), errorCode, helpContext), FSource(source), FHelpFile(helpFile)
{
}

QString TrimPunctuation(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const QChar last = text.at(end - 1);
        // A low surrogate ends a pair: one character, and never punctuation.
        if (last.isLowSurrogate())
            break;
        if (last.unicode() > 32 && last != u'.')
            break;
        --end;
    }
    return text.left(end);
}

void OleError(HRESULT errorCode) { throw EOleSysError(QString(), errorCode, 0); }

void OleCheck(HRESULT result)
{
    if (result < 0)
        OleError(result);
}

IInterface* CreateComObject(const TGUID& classId)
{
    static const TGUID IID_IUnknown(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
    void* out = nullptr;
    OleCheck(CoCreateInstance(classId, nullptr, 5 /* in-process or local server */, IID_IUnknown, &out));
    return static_cast<IInterface*>(out);
}

QString ClassIDToProgID(const TGUID& classId)
{
    char16_t* text = nullptr;
    OleCheck(ProgIDFromCLSID(classId, &text));
    const QString result = QString::fromUtf16(text);
    CoTaskMemFree(text);
    return result;
}
