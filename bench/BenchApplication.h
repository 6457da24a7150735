// The application object the benchmarks share: a QGuiApplication on the offscreen platform
// (fonts need one), made by whichever benchmark asks first and kept until the process ends.
#pragma once

#include <QGuiApplication>

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "quenvaro_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}
