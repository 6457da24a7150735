// A German locale of the C library for tests of number texts that must not follow the user's
// locale (the application object hands that locale to the C library).
#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>

// The German locale of the C library, made with glibc's localedef when it is not installed;
// nullptr when neither works.
inline locale_t GermanLocale(const QTemporaryDir& dir)
{
    if (locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(nullptr)))
        return german;
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty() || !dir.isValid())
        return nullptr;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                              dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    process.waitForFinished(60000);
    qputenv("LOCPATH", QFile::encodeName(dir.path()));
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(nullptr));
    qunsetenv("LOCPATH");
    return german;
}

