/*
 * Reads and writes one section of the secrets INI at a time, each value stored as Base64 of its
 * UTF-8 bytes. A write loads the whole file, replaces only its own section, then either saves the
 * file or deletes it when no section keeps a key.
 */
#include "Core/SecretsFile.h"

#include "Core/SettingsFiles.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Strings.h"
#include "Units/IniFiles.h"

#include <QFile>

#include <memory>

TSecretValues ReadSecretsSection(const QString& fileName, const QString& section, const QStringList& keys)
{
    TSecretValues result;
    std::unique_ptr<TMemIniFile> ini;
    // An unreadable file counts as a missing one: ini stays null and every key gives "".
    if (!fileName.isEmpty() && QFile::exists(fileName)) {
        try {
            ini = std::make_unique<TMemIniFile>(fileName, TIniEncoding::ieUtf8);
        } catch (const Exception&) {
            ini.reset();
        }
    }
    for (const QString& key : keys) {
        QString value;
        if (ini) {
            const QByteArray raw = ini->ReadString(section, key, QString()).toLatin1();
            // Text that is not valid Base64 yields no value, so the key stays "" rather than
            // holding partial bytes.
            const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                value = QString::fromUtf8(*decoded);
        }
        result.append({key, value});
    }
    return result;
}

void WriteSecretsSection(const QString& fileName, const QString& section, const TSecretValues& values)
{
    bool any = false;
    for (const auto& v : values)
        any = any || !v.second.isEmpty();
    if (!any && !QFile::exists(fileName))
        return;
    if (!any) {
        // Nothing to keep here: a file that cannot even be read has nothing to keep either.
        try {
            TMemIniFile probe(fileName, TIniEncoding::ieUtf8);
        } catch (const Exception&) {
            RemoveSettingsFile(fileName);
            return;
        }
    }
    // Created with mode 0600 if new; setPermissions also tightens a file that already existed.
    PrepareOwnerOnlyFile(fileName);
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
    TMemIniFile ini(fileName, TIniEncoding::ieUtf8);
    ini.EraseSection(section);
    for (const auto& v : values)
        if (any)
            ini.WriteString(section, v.first, QString::fromLatin1(v.second.toUtf8().toBase64()));
    TStringList sections;
    ini.ReadSections(sections);
    bool kept = false;
    // Stops at the first section that holds a key; when there is none, the file is deleted instead
    // of saved.
    for (int i = 0; i < sections.Count() && !kept; ++i) {
        TStringList keys;
        ini.ReadSection(sections.Strings(i), keys);
        kept = keys.Count() > 0;
    }
    if (!kept) {
        RemoveSettingsFile(fileName);
        return;
    }
    ini.UpdateFile();
}
