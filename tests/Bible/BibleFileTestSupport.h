// Files and environment for the Bible list and import tests (the Units test support defines the
// same printers as BibleTestSupport.h, so it cannot be included beside it).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

inline void WriteBibleTestFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Sets environment variables for one test and restores them afterwards.
class TBibleEnvGuard {
public:
    void Set(const char* name, const QByteArray& value)
    {
        FSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~TBibleEnvGuard()
    {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->WasSet)
                qputenv(it->Name, it->Value);
            else
                qunsetenv(it->Name);
        }
    }

private:
    struct TSaved {
        const char* Name;
        QByteArray Value;
        bool WasSet;
    };
    std::vector<TSaved> FSaved;
};
