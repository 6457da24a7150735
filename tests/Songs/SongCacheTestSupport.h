// A songs folder, an index folder and settings for TSongCache tests, and waiting for a pass.
#pragma once

#include "Platform/Rtl/Threads.h"
#include "Songs/SongCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace SongCacheTesting {

inline void WriteText(const QString& name, const QByteArray& utf8)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    f.write("\xEF\xBB\xBF" + utf8);
}

class SongCacheFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Songs = Dir.path() + "/Songs/";
        Index = Dir.path() + "/Local/";
        QDir().mkpath(Songs);
        QDir().mkpath(Index);
        QDir().mkpath(Dir.path() + "/Settings/");
    }

    TSongCacheSettings Settings()
    {
        TSongCacheSettings s;
        s.IgnoreDiacritics = [this] { return IgnoreDiacritics; };
        s.SongsFolder = [this] { return Songs; };
        s.IndexFolder = Index;
        s.SettingsFolder = Dir.path() + "/Settings/";
        s.ReportError = [this](const QString& text) { Reported += text; };
        return s;
    }

    // Asks for an update pass and waits until it has run.
    void RunPass(TSongCache& cache, bool rebuild = false)
    {
        const uint64_t before = cache.PassesDone();
        QElapsedTimer timer;
        timer.start();
        qint64 asked = -10000;
        while (cache.PassesDone() == before && timer.elapsed() < 20000) {
            // A request made while the thread is busy is dropped: ask again after a while.
            if (timer.elapsed() - asked > 2000) {
                if (rebuild)
                    cache.Reset(Songs);
                else
                    cache.Synchronize(Songs);
                asked = timer.elapsed();
            }
            cache.WaitForIdle();
            Rtl::CheckSynchronize();
        }
        ASSERT_GT(cache.PassesDone(), before) << "no pass ran";
    }

    // Serves the main thread until the index thread's error report has arrived.
    bool WaitForReport()
    {
        QElapsedTimer timer;
        timer.start();
        while (Reported.isEmpty() && timer.elapsed() < 5000)
            Rtl::CheckSynchronize(10);
        return !Reported.isEmpty();
    }

    QTemporaryDir Dir;
    QString Songs;
    QString Index;
    bool IgnoreDiacritics = false;
    QString Reported;
    std::atomic<int> Reads{0};
};

} // namespace SongCacheTesting
