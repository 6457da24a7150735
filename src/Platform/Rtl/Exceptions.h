// The one exception family of the program: every error raised on purpose derives from Exception.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every exception the program raises on purpose. Holds a message meant for the
// user or the log; what() gives it as UTF-8. Bad input from files, the network or users is
// reported through this family, never through assertions.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    void SetMessage(const QString& message) { FMessage = message; FUtf8 = message.toUtf8(); }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Declares an exception class with the constructor of its base.
#define QV_DECLARE_EXCEPTION(Name, Base)              \
    class Name : public Base {                        \
    public:                                           \
        using Base::Base;                             \
    }

// A programming error of a caller that the layer reports by raising, not by aborting
// (a wrong handle kind, for example). The default message is the run-time library's text.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed() : Exception(QStringLiteral("Assertion failure")) {}
    using Exception::Exception;
};

QV_DECLARE_EXCEPTION(EListError, Exception);      // index out of range, duplicates refused
QV_DECLARE_EXCEPTION(EConvertError, Exception);   // text that is no number, date or value
QV_DECLARE_EXCEPTION(EOSError, Exception);        // a call of the operating system failed
QV_DECLARE_EXCEPTION(EStreamError, Exception);    // stream read, write or seek failed
QV_DECLARE_EXCEPTION(EReadError, EStreamError);   // a stream's content is not what was expected
QV_DECLARE_EXCEPTION(EWriteError, EStreamError);
QV_DECLARE_EXCEPTION(EArgumentException, Exception);
QV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QV_DECLARE_EXCEPTION(ENotSupportedException, Exception);
// The silent exception: ends what is being done without telling the user.
QV_DECLARE_EXCEPTION(EAbort, Exception);

// Raises EAssertionFailed with the run-time library's text (or the given one) when the condition
// is false. For callers' programming errors that the program reports as exceptions.
inline void RtlAssert(bool condition)
{
    if (!condition)
        throw EAssertionFailed();
}
inline void RtlAssert(bool condition, const QString& message)
{
    if (!condition)
        throw EAssertionFailed(message);
}
