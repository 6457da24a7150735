// The passphrase of Bible module files as a setting. Its value is a digit-group literal (see
// DigitGroupsToStr) with a built-in default, so that every installation reads the modules of
// every other; an owner-only secrets file may replace it. The encipherment is obfuscation, not
// protection: anyone with the program can read a module. Neither the literal, the passphrase
// nor the key is ever logged or put into a message.
#pragma once

#include <QByteArray>
#include <QString>

// The secrets file (beside "Quenvaro.ini", owner-only), its section and key.
extern const QString ModuleKeySecretsFileName; // "BibleSecrets.ini"
extern const QString ModuleKeySection; // "Bible"
extern const QString ModuleKeyIdent;   // "ModuleKey"

// Reads the setting from an INI file (UTF-8); a missing file or key, or a value that is no
// digit-group literal, keeps the built-in default. Main thread, at start-up.
void LoadModuleKeySetting(const QString& secretsFileName);
// Replaces the setting (an empty literal restores the default).
void SetModuleKeyLiteral(const QByteArray& literal);
// Whether the setting holds its built-in value.
bool ModuleKeyIsDefault();
// The 16-byte module key derived from the current setting (kept until the setting changes).
// Any thread.
QByteArray ModuleKey();
