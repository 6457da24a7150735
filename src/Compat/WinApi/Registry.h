// The registry of the flat API and its classes. There is no registry here: every function
// succeeds and produces nothing, so keys never exist, reads give empty text or the caller's
// default and writes vanish. The program's own settings never go through it.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Object.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

using HKEY = intptr_t;
using REGSAM = uint32_t;

// The int32_t cast sign-extends each root into a negative intptr_t on 64-bit builds. The seven
// roots stay consecutive, which RootKeyName depends on.
constexpr HKEY HKEY_CLASSES_ROOT = HKEY(int32_t(0x80000000));
constexpr HKEY HKEY_CURRENT_USER = HKEY(int32_t(0x80000001));
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(int32_t(0x80000002));
constexpr HKEY HKEY_USERS = HKEY(int32_t(0x80000003));
constexpr HKEY HKEY_PERFORMANCE_DATA = HKEY(int32_t(0x80000004));
constexpr HKEY HKEY_CURRENT_CONFIG = HKEY(int32_t(0x80000005));
constexpr HKEY HKEY_DYN_DATA = HKEY(int32_t(0x80000006));
constexpr REGSAM KEY_QUERY_VALUE = 1;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
// View bits of an access mask. GetKey and OpenKeyReadOnly carry only these bits over from FAccess.
constexpr REGSAM KEY_WOW64_MASK = 0x300;

// The flat functions: ERROR_SUCCESS, and nothing is written to any output.
LONG RegCloseKey(HKEY key);
LONG RegConnectRegistry(const QString& machine, HKEY key, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const QString& subKey, DWORD reserved, const QString& className, DWORD options,
                    REGSAM access, void* security, HKEY* result, DWORD* disposition);
LONG RegDeleteKey(HKEY key, const QString& subKey);
LONG RegDeleteKeyEx(HKEY key, const QString& subKey, REGSAM access, DWORD reserved);
LONG RegDeleteValue(HKEY key, const QString& valueName);
LONG RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved, char16_t* className,
                  DWORD* classLength, void* lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved, DWORD* type,
                  uint8_t* data, DWORD* dataLength);
LONG RegFlushKey(HKEY key);
LONG RegLoadKey(HKEY key, const QString& subKey, const QString& file);
LONG RegOpenKeyEx(HKEY key, const QString& subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegQueryInfoKey(HKEY key, char16_t* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                     DWORD* maxValueLength, DWORD* securityDescriptor, void* lastWrite);
LONG RegQueryValueEx(HKEY key, const QString& valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                     DWORD* dataLength);
LONG RegReplaceKey(HKEY key, const QString& subKey, const QString& newFile, const QString& oldFile);
LONG RegRestoreKey(HKEY key, const QString& file, DWORD flags);
LONG RegSaveKey(HKEY key, const QString& file, void* security);
LONG RegSetValueEx(HKEY key, const QString& valueName, DWORD reserved, DWORD type, const uint8_t* data, DWORD size);
LONG RegUnLoadKey(HKEY key, const QString& subKey);

// Raised by CreateKey, GetData, PutData and the kind checks of the reads.
QV_DECLARE_EXCEPTION(ERegistryException, Exception);

// rdUnknown covers every flat code without a mapping, REG_NONE included.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };
struct TRegDataInfo {
    TRegDataType RegData = TRegDataType::rdUnknown;
    // Size in bytes, as the query reports it.
    int32_t DataSize = 0;
};
struct TRegKeyInfo {
    int32_t NumSubKeys = 0, MaxSubKeyLen = 0, NumValues = 0, MaxValueLen = 0, MaxDataLen = 0;
};

// The class library's registry object over the flat functions. One thread at a time.
class TRegistry : public TObject {
public:
    // Full access unless another mask is given.
    TRegistry() : TRegistry(KEY_ALL_ACCESS) {}
    explicit TRegistry(REGSAM access) : FAccess(access) {}
    ~TRegistry() override;

    // 0 when no key is open.
    HKEY CurrentKey() const { return FCurrentKey; }
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY key);
    QString RootKeyName() const;
    // When false, CloseKey flushes the key before closing it.
    bool LazyWrite() const { return FLazyWrite; }
    void SetLazyWrite(bool v) { FLazyWrite = v; }
    // Relative to the root, with no leading backslash.
    const QString& CurrentPath() const { return FCurrentPath; }
    REGSAM Access() const { return FAccess; }
    // Takes effect on the next open; a key that is already open keeps its handle.
    void SetAccess(REGSAM v) { FAccess = v; }
    int32_t LastError() const { return FLastError; }
    QString LastErrorMsg() const;

    // Creates the key only when canCreate is set and the name is not empty.
    bool OpenKey(const QString& key, bool canCreate);
    // On success FAccess is replaced by the mask that opened the key.
    bool OpenKeyReadOnly(const QString& key);
    // Throws on failure and does not make the key current.
    bool CreateKey(const QString& key);
    void CloseKey();
    bool KeyExists(const QString& key);
    bool ValueExists(const QString& name);
    bool DeleteKey(const QString& key);
    bool DeleteValue(const QString& name);
    bool GetDataInfo(const QString& name, TRegDataInfo& info);
    int32_t GetDataSize(const QString& name);
    TRegDataType GetDataType(const QString& name);
    bool GetKeyInfo(TRegKeyInfo& info);
    bool HasSubKeys();
    void GetKeyNames(QStringList& list);
    void GetValueNames(QStringList& list);

    QString ReadString(const QString& name);
    int32_t ReadInteger(const QString& name);
    bool ReadBool(const QString& name);
    double ReadFloat(const QString& name);
    double ReadDateTime(const QString& name);
    double ReadDate(const QString& name);
    double ReadTime(const QString& name);
    double ReadCurrency(const QString& name);
    int32_t ReadBinaryData(const QString& name, void* buffer, int32_t size);
    // prefixType is not consulted.
    QString GetDataAsString(const QString& name, bool prefixType = false);

    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int32_t value);
    void WriteBool(const QString& name, bool value);
    void WriteFloat(const QString& name, double value);
    void WriteDateTime(const QString& name, double value);
    void WriteDate(const QString& name, double value);
    void WriteTime(const QString& name, double value);
    void WriteCurrency(const QString& name, double value);
    void WriteBinaryData(const QString& name, const void* buffer, int32_t size);

    // Resolved against the root key, like UnLoadKey and ReplaceKey.
    bool LoadKey(const QString& key, const QString& file);
    bool UnLoadKey(const QString& key);
    bool ReplaceKey(const QString& key, const QString& file, const QString& backupFile);
    bool SaveKey(const QString& key, const QString& file);
    bool RestoreKey(const QString& key, const QString& file);
    void MoveKey(const QString& oldName, const QString& newName, bool deleteOld);
    void RenameValue(const QString& oldName, const QString& newName);
    bool RegistryConnect(const QString& machineName);

protected:
    // Reads a value of the expected kind; raises "Invalid data type for '<name>'" otherwise.
    int32_t GetData(const QString& name, void* buffer, int32_t size, TRegDataType& type);
    void PutData(const QString& name, const void* buffer, int32_t size, TRegDataType type);
    bool CheckResult(LONG result);
    // Returns a handle the caller must close, or 0 when the key did not open.
    HKEY GetKey(const QString& key);
    void ChangeKey(HKEY value, const QString& path);
    double ReadEightBytes(const QString& name);

private:
    // ChangeKey and CloseKey are the only writers; 0 means no key is open.
    HKEY FCurrentKey = 0;
    HKEY FRootKey = HKEY_CURRENT_USER;
    // On by default, so CloseKey skips the flush.
    bool FLazyWrite = true;
    QString FCurrentPath;
    // True only while the root came from RegistryConnect. It decides whether SetRootKey and the
    // destructor close the root.
    bool FCloseRootKey = false;
    REGSAM FAccess = KEY_ALL_ACCESS;
    // Code of the last flat call routed through CheckResult.
    int32_t FLastError = 0;
};

// Registry keys in the role of an INI file: sections are subkeys, identifiers are values.
class TRegIniFile : public TRegistry {
public:
    // Opens or creates the file name as a key path, the same way OpenKey would.
    explicit TRegIniFile(const QString& fileName, REGSAM access = KEY_ALL_ACCESS);
    const QString& FileName() const { return FFileName; }
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t defaultValue);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void ReadSection(const QString& section, QStringList& list);
    void ReadSectionValues(const QString& section, QStringList& list);
    void ReadSections(QStringList& list);
    bool EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

private:
    bool OpenSection(const QString& section, bool canCreate);
    // Stored as given and also used as the key path opened by the constructor.
    QString FFileName;
};

// The INI-file interface over a TRegIniFile it owns.
class TRegistryIniFile : public TObject {
public:
    // The TRegIniFile is a member, so it is built and destroyed together with this object.
    explicit TRegistryIniFile(const QString& fileName, REGSAM access = KEY_ALL_ACCESS)
        : FRegIniFile(fileName, access) {}
    TRegIniFile& RegIniFile() { return FRegIniFile; }
    QString ReadString(const QString& s, const QString& i, const QString& d) { return FRegIniFile.ReadString(s, i, d); }
    int32_t ReadInteger(const QString& s, const QString& i, int32_t d) { return FRegIniFile.ReadInteger(s, i, d); }
    bool ReadBool(const QString& s, const QString& i, bool d) { return FRegIniFile.ReadBool(s, i, d); }
    // Date, time and float reads return the default without touching the registry. Writes of these
    // kinds are discarded.
    double ReadDate(const QString&, const QString&, double d) { return d; }
    double ReadTime(const QString&, const QString&, double d) { return d; }
    double ReadDateTime(const QString&, const QString&, double d) { return d; }
    double ReadFloat(const QString&, const QString&, double d) { return d; }
    // Reads no bytes, and the stream object is left alone.
    int32_t ReadBinaryStream(const QString&, const QString&, TObject*) { return 0; }
    void WriteString(const QString& s, const QString& i, const QString& v) { FRegIniFile.WriteString(s, i, v); }
    void WriteInteger(const QString& s, const QString& i, int32_t v) { FRegIniFile.WriteInteger(s, i, v); }
    void WriteBool(const QString& s, const QString& i, bool v) { FRegIniFile.WriteBool(s, i, v); }
    void WriteDate(const QString&, const QString&, double) {}
    void WriteTime(const QString&, const QString&, double) {}
    void WriteDateTime(const QString&, const QString&, double) {}
    void WriteFloat(const QString&, const QString&, double) {}
    void WriteBinaryStream(const QString&, const QString&, TObject*) {}
    void ReadSection(const QString& s, QStringList& list) { FRegIniFile.ReadSection(s, list); }
    void ReadSectionValues(const QString& s, QStringList& list) { FRegIniFile.ReadSectionValues(s, list); }
    void ReadSections(QStringList& list) { FRegIniFile.ReadSections(list); }
    // The section name is ignored, so this lists the sections of the file key itself.
    void ReadSections(const QString&, QStringList& list) { FRegIniFile.ReadSections(list); }
    void ReadSubSections(const QString& section, QStringList& list, bool recurse = false)
    {
        // Without recurse, this lists the file's sections regardless of section. With recurse the
        // list is left as the caller passed it.
        if (!recurse)
            ReadSections(section, list);
    }
    void EraseSection(const QString& s) { FRegIniFile.EraseSection(s); }
    void DeleteKey(const QString& s, const QString& i) { FRegIniFile.DeleteKey(s, i); }
    // Nothing is buffered, so there is nothing to write out.
    void UpdateFile() {}

private:
    TRegIniFile FRegIniFile;
};
