// Moving the program's data through the clipboard: the program-wide clipboard helper
// TKTClipboard (file lists, stored objects, web addresses). The data object of drags and drops,
// TKTDataObject, and the check of pasted names stand beside the clipboard (Compat/WinApi/
// DataObjects.h). Main thread only.
#pragma once

#include "Compat/WinApi/Clipboard.h"
#include "Compat/WinApi/DataObjects.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TClassInfo;
class TPersistent;

// The most bytes of a stored object read back from the clipboard.
constexpr qsizetype MaxStoredObjectSize = qsizetype(64) << 20;

class TKTClipboard : public TObject {
public:
    TKTClipboard();
    ~TKTClipboard() override;
    uint16_t CF_PERSISTENT() const { return FCF_PERSISTENT; }

    void Open();
    void Close();
    // Puts the files on the clipboard as file addresses (replacing its content); an empty list
    // leaves the clipboard untouched.
    void CopyFilesToClipboard(const QStringList& files);
    // The files on the clipboard that pass IsAcceptablePastedPath (Files is cleared first);
    // true when at least one was added.
    bool GetFilesFromClipboard(QStringList& files);
    // Adds the acceptable names of the data object's file-drop list to Files (not cleared);
    // true when at least one was added.
    bool GetFilesFromIDataObject(QStringList& files, IDataObject* dataObject);

    // The stored-object format: the class name in UTF-16 and ":", then the object's stream.
    // Stores the stream bytes of an object of the class, replacing the clipboard's content.
    void SaveStoredObject(const QString& className, const QByteArray& stream);
    // The stream bytes of a stored object of exactly that class; empty when the clipboard holds
    // none, holds another class's, or more than MaxStoredObjectSize bytes.
    QByteArray LoadStoredObject(const QString& className);
    bool HasPersistentFormat(const QString& className);
    bool HasFormat(const TPersistent* obj);
    bool HasFormat(const TClassInfo* classInfo);
    // Stores the object (its class name and its binary component stream), replacing the
    // clipboard's content.
    void SavePersistentToClipBoard(TPersistent* obj);
    // Loads the stored object into obj when it is of obj's class (by the prefix and by the
    // stream's own class name); answers whether it did. Another program may have put the
    // data there: a damaged stream raises EReadError and leaves obj as it was.
    bool LoadPersistentFromClipBoard(TPersistent* obj);
    // The class name of the stored object (at most 255 characters read); empty when none.
    QString PersistentClassName();
    // The web address on the clipboard (the first address that is no local file); empty when none.
    QString GetURL();

private:
    QByteArray StoredBytes(qsizetype maxBytes);
    uint16_t FCF_PERSISTENT = 0;
};

// The program-wide instance, created on first use.
TKTClipboard& KTClipboard();
void FinalizeKTClipboard();
