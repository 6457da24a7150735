/*
 * Holds the module passphrase setting as a digit-group literal in one process-wide state guarded
 * by a mutex, and derives the key from it only when asked. LoadModuleKeySetting and
 * SetModuleKeyLiteral just replace the literal and drop the cached key. ModuleKey rebuilds the key
 * on its next call, so a changed setting takes effect with no further call.
 */
#include "Bible/BibleModuleKey.h"

#include "Bible/BlowfishCipher.h"
#include "Units/IniFiles.h"
#include "Units/TextUtils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

const QString ModuleKeySecretsFileName = QStringLiteral("BibleSecrets.ini");
const QString ModuleKeySection = QStringLiteral("Bible");
const QString ModuleKeyIdent = QStringLiteral("ModuleKey");

namespace {
// The setting's default: the same for every installation, so modules travel between them.
const QByteArray DefaultLiteral = QByteArrayLiteral("59905619980340706210070184383706706158574514306467");

struct TKeyState {
    QMutex Lock;
    QByteArray Literal = DefaultLiteral;
    QByteArray Key; // derived from Literal; empty until first asked
};

TKeyState& State()
{
    // A function-local static is constructed on first use, thread-safely under C++11, so the mutex
    // exists before any caller locks it.
    static TKeyState state;
    return state;
}

bool IsUsableLiteral(const QByteArray& literal)
{
    try {
        // Either a conversion error or an empty result rejects the literal, so the caller falls
        // back to the default rather than keeping a value ModuleKey could not turn into a
        // passphrase.
        return !DigitGroupsToStr(literal).isEmpty();
    } catch (const EConvertError&) {
        return false;
    }
}
} // namespace

void LoadModuleKeySetting(const QString& secretsFileName)
{
    QByteArray literal;
    if (QFile::exists(secretsFileName)) {
        TMemIniFile ini(secretsFileName, TIniEncoding::ieUtf8);
        literal = ini.ReadString(ModuleKeySection, ModuleKeyIdent, QString()).trimmed().toLatin1();
    }
    // An unusable literal is passed on as empty, which SetModuleKeyLiteral turns into the default,
    // so a bad file also undoes an earlier custom setting.
    SetModuleKeyLiteral(IsUsableLiteral(literal) ? literal : QByteArray());
}

void SetModuleKeyLiteral(const QByteArray& literal)
{
    TKeyState& state = State();
    QMutexLocker lock(&state.Lock);
    const QByteArray value = literal.isEmpty() ? DefaultLiteral : literal;
    // Only a real change clears the cached key, so setting the same literal again costs no new
    // derivation.
    if (value != state.Literal) {
        state.Literal = value;
        state.Key.clear();
    }
}

bool ModuleKeyIsDefault()
{
    TKeyState& state = State();
    QMutexLocker lock(&state.Lock);
    return state.Literal == DefaultLiteral;
}

QByteArray ModuleKey()
{
    TKeyState& state = State();
    QMutexLocker lock(&state.Lock);
    // Deriving under the lock means concurrent first callers derive the key once and all get the
    // same bytes.
    if (state.Key.isEmpty())
        state.Key = DeriveModuleKey(DigitGroupsToStr(state.Literal));
    return state.Key;
}
