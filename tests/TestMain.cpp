// The shared test main: a QApplication on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

#include <exception>

namespace Ui {
// The platform's catch-and-report point (Platform/Ui/Application.cpp). Declared weak: test
// programs of the layers below the platform's UI link without it.
[[gnu::weak]] void ReportUncaughtException(std::exception_ptr e);
} // namespace Ui

namespace {

// Exceptions never cross Qt's event loop: one that a handler lets through goes to the
// application's report, as in the program; without the platform's UI it fails the test.
class TTestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Ui::ReportUncaughtException) {
                Ui::ReportUncaughtException(std::current_exception());
            } else {
                try {
                    throw;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "exception escaped into Qt's event loop: " << e.what();
                } catch (...) {
                    ADD_FAILURE() << "exception of an unknown type escaped into Qt's event loop";
                }
            }
            return false;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
