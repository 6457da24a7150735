// Sections of the owner-only secrets file beside "Quenvaro.ini" ("RemoteSecrets.ini"): values
// kept as Base64 of their UTF-8 bytes, so any text fits one line. Several settings share the
// file, each in a section of its own.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

using TSecretValues = QList<QPair<QString, QString>>; // key, value

// The decoded values of one section, in the order asked for. A missing file, section or key, a
// file that cannot be read or a value that is no Base64 gives "" for that key.
TSecretValues ReadSecretsSection(const QString& fileName, const QString& section, const QStringList& keys);
// Replaces one section with the values (all written when any is non-empty; the section removed
// when all are empty), keeping the other sections. The file is created owner-only (an existing
// one is made owner-only), and deleted when no section keeps anything; one that cannot be
// deleted raises EFCreateError. Write failures raise.
void WriteSecretsSection(const QString& fileName, const QString& section, const TSecretValues& values);
