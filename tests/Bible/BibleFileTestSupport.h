// Files and environment for the Bible list and import tests (the Units test support defines the
// same printers as BibleTestSupport.h, so it cannot be included beside it).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "Units/EnvGuard.h"

#include <vector>

inline void WriteBibleTestFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

