// Environment variables set for one test and restored afterwards; shared by the test programs.
#pragma once

#include <QByteArray>
#include <vector>

// Sets environment variables for one test and restores them afterwards.
class TEnvGuard {
public:
    void Set(const char* name, const QByteArray& value)
    {
        FSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    void Unset(const char* name)
    {
        FSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    ~TEnvGuard()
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
