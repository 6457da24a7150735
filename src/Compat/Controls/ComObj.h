// The COM exception classes and the few COM calls the program's Windows-style sources make. The
// layer below creates no COM object (every creation answers E_NOTIMPL), so callers of
// CreateComObject rely on the exception to fall back.
#pragma once

#include "Compat/WinApi/DropTargets.h"
#include "Platform/Rtl/Exceptions.h"

class EOleError : public Exception {
public:
    using Exception::Exception;
};

class EOleSysError : public EOleError {
public:
    // An empty message takes the system's text for the code, and without one
    // "OLE error XXXXXXXX" (the code in eight hexadecimal digits).
    EOleSysError(const QString& message, HRESULT errorCode, int helpContext = 0);
    HRESULT ErrorCode() const { return FErrorCode; }
    int HelpContext() const { return FHelpContext; }

private:
    HRESULT FErrorCode;
    int FHelpContext;
};

class EOleException : public EOleSysError {
public:
    // The message loses its trailing control characters, blanks and full stops first.
    EOleException(const QString& message, HRESULT errorCode, const QString& source, const QString& helpFile,
                  int helpContext = 0);
    const QString& Source() const { return FSource; }
    const QString& HelpFile() const { return FHelpFile; }

private:
    QString FSource;
    QString FHelpFile;
};

// Raised by the PDF printing when a page cannot be written.
QV_DECLARE_EXCEPTION(EPDFPrintError, Exception);

// The message without its trailing characters #0..#32 and "."; a surrogate pair counts as one
// character (and is never removed).
QString TrimPunctuation(const QString& text);

[[noreturn]] void OleError(HRESULT errorCode);
// Raises EOleSysError for a negative (failure) result.
void OleCheck(HRESULT result);
// Always raises EOleSysError with E_NOTIMPL here.
IInterface* CreateComObject(const TGUID& classId);
// The class identifier's braced text form: the platform has no registry of program identifiers.
QString ClassIDToProgID(const TGUID& classId);
