/*
 * Implements the registry classes over flat functions that all return ERROR_SUCCESS and fill in no
 * output. TRegistry keeps a root key, a current key and the current key's path. A relative name
 * resolves against the current key when one is open, otherwise against the root; a leading
 * backslash always starts from the root. Every flat call passes through CheckResult, which records
 * the code for LastError. Because no handle is ever written back, the current key stays 0, key
 * look-ups find nothing, value queries report an unknown kind of size zero, and TRegIniFile
 * returns the caller's defaults.
 */
#include "Compat/WinApi/Registry.h"

#include <cstring>

// There is no registry on this platform: every call succeeds and writes nothing back.
LONG RegCloseKey(HKEY) { return ERROR_SUCCESS; }
LONG RegConnectRegistry(const QString&, HKEY, HKEY*) { return ERROR_SUCCESS; }
LONG RegCreateKeyEx(HKEY, const QString&, DWORD, const QString&, DWORD, REGSAM, void*, HKEY*, DWORD*) { return ERROR_SUCCESS; }
LONG RegDeleteKey(HKEY, const QString&) { return ERROR_SUCCESS; }
LONG RegDeleteKeyEx(HKEY, const QString&, REGSAM, DWORD) { return ERROR_SUCCESS; }
LONG RegDeleteValue(HKEY, const QString&) { return ERROR_SUCCESS; }
LONG RegEnumKeyEx(HKEY, DWORD, char16_t*, DWORD*, DWORD*, char16_t*, DWORD*, void*) { return ERROR_SUCCESS; }
LONG RegEnumValue(HKEY, DWORD, char16_t*, DWORD*, DWORD*, DWORD*, uint8_t*, DWORD*) { return ERROR_SUCCESS; }
LONG RegFlushKey(HKEY) { return ERROR_SUCCESS; }
LONG RegLoadKey(HKEY, const QString&, const QString&) { return ERROR_SUCCESS; }
// Leaves *result as the caller set it. GetKey, OpenKey, OpenKeyReadOnly and OpenSection preset it
// to 0, so they see a null handle even on success.
LONG RegOpenKeyEx(HKEY, const QString&, DWORD, REGSAM, HKEY*) { return ERROR_SUCCESS; }
// Every count and length pointer keeps the caller's value, so GetKeyInfo reports zeros.
LONG RegQueryInfoKey(HKEY, char16_t*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, void*)
{
    return ERROR_SUCCESS;
}
// Type and size keep the caller's values. GetDataInfo and GetData start them at 0, which
// DataTypeOf maps to rdUnknown and a size of zero.
LONG RegQueryValueEx(HKEY, const QString&, DWORD*, DWORD*, uint8_t*, DWORD*) { return ERROR_SUCCESS; }
LONG RegReplaceKey(HKEY, const QString&, const QString&, const QString&) { return ERROR_SUCCESS; }
LONG RegRestoreKey(HKEY, const QString&, DWORD) { return ERROR_SUCCESS; }
LONG RegSaveKey(HKEY, const QString&, void*) { return ERROR_SUCCESS; }
LONG RegSetValueEx(HKEY, const QString&, DWORD, DWORD, const uint8_t*, DWORD) { return ERROR_SUCCESS; }
LONG RegUnLoadKey(HKEY, const QString&) { return ERROR_SUCCESS; }

namespace {
// Flat type codes used by the two mappings below. Any other code maps to rdUnknown, and any other
// kind maps to REG_NONE.
constexpr DWORD REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4;

// REG_NONE (0), the type every query here leaves behind, falls to the default branch and becomes
// rdUnknown.
TRegDataType DataTypeOf(DWORD type)
{
    switch (type) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_EXPAND_SZ: return TRegDataType::rdExpandString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
    }
}

// Inverse of DataTypeOf for the four known kinds. PutData with rdUnknown stores REG_NONE.
DWORD TypeOf(TRegDataType type)
{
    switch (type) {
    case TRegDataType::rdString: return REG_SZ;
    case TRegDataType::rdExpandString: return REG_EXPAND_SZ;
    case TRegDataType::rdInteger: return REG_DWORD;
    case TRegDataType::rdBinary: return REG_BINARY;
    default: return REG_NONE;
    }
}

// Raised by reads whose reported kind or size does not match what they decode.
[[noreturn]] void InvalidType(const QString& name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}
} // namespace

// The current key is closed first, and flushed unless lazy writing is on. The root is closed only
// when RegistryConnect made it; predefined roots are not owned.
TRegistry::~TRegistry()
{
    CloseKey();
    if (FCloseRootKey)
        RegCloseKey(FRootKey);
}

bool TRegistry::CheckResult(LONG result)
{
    // Overwritten on every call, successes included, so LastError and LastErrorMsg always describe
    // the most recent flat call.
    FLastError = result;
    return result == ERROR_SUCCESS;
}

QString TRegistry::LastErrorMsg() const
{
    // Code 0 gives empty text; code 5 gives "System error 5".
    return FLastError ? QStringLiteral("System error %1").arg(FLastError) : QString();
}

void TRegistry::SetRootKey(HKEY key)
{
    // Setting the same root is a no-op, so an open current key survives.
    if (key == FRootKey)
        return;
    // A connected root is released before it is replaced, and ownership is cleared.
    // RegistryConnect sets the ownership flag again afterwards.
    if (FCloseRootKey) {
        RegCloseKey(FRootKey);
        FCloseRootKey = false;
    }
    FRootKey = key;
    // The current key's path was relative to the old root, so that key is closed.
    CloseKey();
}

QString TRegistry::RootKeyName() const
{
    static const char* const names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    // The seven predefined roots are consecutive, so one range check and one subtraction pick the
    // name. For HKEY_LOCAL_MACHINE the index is 2. A connected or other root gives empty text.
    if (FRootKey >= HKEY_CLASSES_ROOT && FRootKey <= HKEY_DYN_DATA)
        return QLatin1String(names[FRootKey - HKEY_CLASSES_ROOT]);
    return QString();
}

void TRegistry::ChangeKey(HKEY value, const QString& path)
{
    // Closes the previous current key before adopting the new one, so at most one current handle
    // is open.
    CloseKey();
    FCurrentKey = value;
    FCurrentPath = path;
}

// Opens a key for reading only, carrying over just the WOW64 view bits of FAccess. The handle is
// not made current, and the caller must close it. It is 0 when nothing opened, which is always the
// case here.
HKEY TRegistry::GetKey(const QString& key)
{
    const bool relative = !key.startsWith(QLatin1Char('\\'));
    HKEY result = 0;
    const REGSAM access = KEY_READ | (FAccess & KEY_WOW64_MASK);
    // "\\Software\\X" opens "Software\\X" under the root. "X" opens under the current key, or
    // under the root when no key is open.
    RegOpenKeyEx(relative && FCurrentKey ? FCurrentKey : FRootKey, relative ? key : key.mid(1), 0, access, &result);
    return result;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    QString s = key;
    const bool relative = !s.startsWith(QLatin1Char('\\'));
    if (!relative)
        s.remove(0, 1);
    HKEY tempKey = 0;
    const HKEY parent = relative && FCurrentKey ? FCurrentKey : FRootKey;
    bool result;
    // An empty name never creates a key: it reopens the parent itself. On failure the current key
    // is left as it was.
    if (!canCreate || s.isEmpty())
        result = CheckResult(RegOpenKeyEx(parent, s, 0, FAccess, &tempKey));
    else
        result = CheckResult(RegCreateKeyEx(parent, s, 0, QString(), 0, FAccess, nullptr, &tempKey, nullptr));
    if (result) {
        // A relative name is joined onto the current path, so path "A" with key "B" becomes
        // "A\\B". An absolute name replaces the path and has its backslash already removed.
        if (FCurrentKey && relative)
            s = FCurrentPath + QLatin1Char('\\') + s;
        ChangeKey(tempKey, s);
    }
    return result;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    QString s = key;
    const bool relative = !s.startsWith(QLatin1Char('\\'));
    if (!relative)
        s.remove(0, 1);
    const HKEY parent = relative && FCurrentKey ? FCurrentKey : FRootKey;
    const REGSAM wow = FAccess & KEY_WOW64_MASK;
    // Masks are tried in this order, each with the WOW64 bits. The first that opens is stored in
    // FAccess, so later opens use it. Here the first always succeeds, leaving FAccess at KEY_READ
    // plus the view bits.
    for (REGSAM attempt : {REGSAM(KEY_READ), REGSAM(0x20009), KEY_QUERY_VALUE}) {
        HKEY tempKey = 0;
        if (CheckResult(RegOpenKeyEx(parent, s, 0, attempt | wow, &tempKey))) {
            FAccess = attempt | wow;
            if (FCurrentKey && relative)
                s = FCurrentPath + QLatin1Char('\\') + s;
            ChangeKey(tempKey, s);
            return true;
        }
    }
    return false;
}

// Creates a key without making it current.
bool TRegistry::CreateKey(const QString& key)
{
    HKEY tempKey = 0;
    QString s = key;
    const bool relative = !s.startsWith(QLatin1Char('\\'));
    if (!relative)
        s.remove(0, 1);
    const bool result = CheckResult(RegCreateKeyEx(relative && FCurrentKey ? FCurrentKey : FRootKey, s, 0, QString(),
                                                   0, FAccess, nullptr, &tempKey, nullptr));
    // A failure throws instead of returning false, so a returned value is always true. The new
    // handle is closed at once.
    if (!result)
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(key));
    if (tempKey)
        RegCloseKey(tempKey);
    return result;
}

void TRegistry::CloseKey()
{
    // With no open key there is nothing to do, which is always the case here because the handle
    // stays 0.
    if (!FCurrentKey)
        return;
    // Lazy writing is on by default, so a flush happens only after SetLazyWrite(false).
    if (!FLazyWrite)
        RegFlushKey(FCurrentKey);
    RegCloseKey(FCurrentKey);
    FCurrentKey = 0;
    FCurrentPath.clear();
}

// The key exists when GetKey yields a nonzero handle, which is closed straight away. FAccess is
// restored, so the call leaves it unchanged. Here the handle is 0, so the result is false.
bool TRegistry::KeyExists(const QString& key)
{
    const REGSAM old = FAccess;
    FAccess = 0x20009 | (old & KEY_WOW64_MASK);
    const HKEY tempKey = GetKey(key);
    FAccess = old;
    if (tempKey)
        RegCloseKey(tempKey);
    return tempKey != 0;
}

bool TRegistry::ValueExists(const QString& name)
{
    TRegDataInfo info;
    // True whenever the query succeeds, even for a value of size zero. Here it is true for every
    // name.
    return GetDataInfo(name, info);
}

bool TRegistry::DeleteKey(const QString& key)
{
    // Resolves against the current key, or the root when none is open. A leading backslash is not
    // stripped here.
    return CheckResult(RegDeleteKey(FCurrentKey ? FCurrentKey : FRootKey, key));
}

// Uses the current key even when it is 0; the root is not used as a fallback.
bool TRegistry::DeleteValue(const QString& name) { return CheckResult(RegDeleteValue(FCurrentKey, name)); }

bool TRegistry::GetDataInfo(const QString& name, TRegDataInfo& info)
{
    DWORD type = 0, size = 0;
    // Reset first, so a failed query leaves rdUnknown and size 0. The query passes a null buffer
    // and asks only for type and size.
    info = TRegDataInfo();
    const bool result = CheckResult(RegQueryValueEx(FCurrentKey, name, nullptr, &type, nullptr, &size));
    info.RegData = DataTypeOf(type);
    info.DataSize = int32_t(size);
    return result;
}

int32_t TRegistry::GetDataSize(const QString& name)
{
    TRegDataInfo info;
    // -1 marks a failed query, distinct from a value of size 0.
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : TRegDataType::rdUnknown;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info)
{
    // Results stay zero here, because the query leaves every count untouched.
    info = TRegKeyInfo();
    DWORD subKeys = 0, maxSub = 0, values = 0, maxValueName = 0, maxData = 0;
    const bool result = CheckResult(RegQueryInfoKey(FCurrentKey, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr,
                                                    &values, &maxValueName, &maxData, nullptr, nullptr));
    info.NumSubKeys = int32_t(subKeys);
    info.MaxSubKeyLen = int32_t(maxSub);
    info.NumValues = int32_t(values);
    info.MaxValueLen = int32_t(maxValueName);
    info.MaxDataLen = int32_t(maxData);
    return result;
}

bool TRegistry::HasSubKeys()
{
    TRegKeyInfo info;
    // Needs both a successful query and at least one subkey, so it is false here.
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

void TRegistry::GetKeyNames(QStringList& list)
{
    // Cleared before the query, so callers always get an empty list here, even when the query
    // fails.
    list.clear();
    TRegKeyInfo info;
    if (!GetKeyInfo(info))
        return;
    // The key count is 0 here: nothing to enumerate.
}

void TRegistry::GetValueNames(QStringList& list)
{
    list.clear();
    TRegKeyInfo info;
    // The list ends up empty whatever the query reports.
    GetKeyInfo(info);
}

int32_t TRegistry::GetData(const QString& name, void* buffer, int32_t size, TRegDataType& type)
{
    DWORD dataType = 0;
    // The size goes in as the buffer's capacity and comes back as the number of bytes written,
    // which is the return value.
    DWORD dataSize = DWORD(size);
    // A failure throws with the value's name. On success the caller checks the mapped kind.
    if (!CheckResult(RegQueryValueEx(FCurrentKey, name, nullptr, &dataType, static_cast<uint8_t*>(buffer), &dataSize)))
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    type = DataTypeOf(dataType);
    return int32_t(dataSize);
}

void TRegistry::PutData(const QString& name, const void* buffer, int32_t size, TRegDataType type)
{
    // The kind is mapped to a flat code, and any failure throws with the value's name.
    if (!CheckResult(RegSetValueEx(FCurrentKey, name, 0, TypeOf(type), static_cast<const uint8_t*>(buffer), DWORD(size))))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

QString TRegistry::ReadString(const QString& name)
{
    const int32_t len = GetDataSize(name);
    // A failed query (-1) or an empty value (0) gives empty text without reading. Here every size
    // is 0, so every result is empty.
    if (len <= 0)
        return QString();
    QByteArray data(len, '\0');
    TRegDataType type;
    GetData(name, data.data(), len, type);
    if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
        InvalidType(name);
    // Bytes are read as UTF-16 units and cut at the first zero. A 12-byte "abcde" plus terminator
    // gives 6 units and then "abcde"; an odd trailing byte is dropped.
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), len / 2);
    const qsizetype zero = s.indexOf(QChar(0));
    return zero >= 0 ? s.left(zero) : s;
}

int32_t TRegistry::ReadInteger(const QString& name)
{
    int32_t value = 0;
    TRegDataType type;
    // Four bytes are requested. Any kind other than rdInteger throws; queries here report
    // rdUnknown, so this throws InvalidType.
    GetData(name, &value, sizeof value, type);
    if (type != TRegDataType::rdInteger)
        InvalidType(name);
    return value;
}

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

double TRegistry::ReadEightBytes(const QString& name)
{
    double value = 0;
    TRegDataType type;
    // Needs the binary kind and exactly 8 bytes. A 4-byte binary value is rejected.
    const int32_t len = GetData(name, &value, sizeof value, type);
    if (type != TRegDataType::rdBinary || len != int32_t(sizeof value))
        InvalidType(name);
    return value;
}

// These five reads share the raw eight-byte double, so a value written by any eight-byte write
// reads back through any of them.
double TRegistry::ReadFloat(const QString& name) { return ReadEightBytes(name); }
double TRegistry::ReadDateTime(const QString& name) { return ReadEightBytes(name); }
double TRegistry::ReadDate(const QString& name) { return ReadEightBytes(name); }
double TRegistry::ReadTime(const QString& name) { return ReadEightBytes(name); }
double TRegistry::ReadCurrency(const QString& name) { return ReadEightBytes(name); }

int32_t TRegistry::ReadBinaryData(const QString& name, void* buffer, int32_t size)
{
    TRegDataInfo info;
    // A failed query or an empty value returns 0 without reading the data.
    if (!GetDataInfo(name, info))
        return 0;
    if (info.DataSize == 0)
        return 0;
    // rdUnknown is accepted alongside rdBinary. A value larger than the buffer throws rather than
    // being cut short.
    if ((info.RegData != TRegDataType::rdBinary && info.RegData != TRegDataType::rdUnknown) || info.DataSize > size)
        InvalidType(name);
    TRegDataType type;
    return GetData(name, buffer, info.DataSize, type);
}

QString TRegistry::GetDataAsString(const QString& name, bool)
{
    TRegDataInfo info;
    // prefixType is not consulted. The result is empty whether or not the query succeeds.
    if (!GetDataInfo(name, info) || info.DataSize == 0)
        return QString();
    // Values would be shown by their kind; no value ever has data here.
    return QString();
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    // The size counts the zero terminator in bytes: "abc" gives (3+1)*2 = 8. QString::utf16
    // supplies that terminator.
    PutData(name, value.utf16(), int32_t((value.size() + 1) * 2), TRegDataType::rdString);
}
void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    PutData(name, value.utf16(), int32_t((value.size() + 1) * 2), TRegDataType::rdExpandString);
}
// Four bytes with the integer kind, matching the rdInteger check in ReadInteger.
void TRegistry::WriteInteger(const QString& name, int32_t value) { PutData(name, &value, 4, TRegDataType::rdInteger); }
void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
// Eight bytes with the binary kind, which satisfies both checks in ReadEightBytes.
void TRegistry::WriteFloat(const QString& name, double value) { PutData(name, &value, 8, TRegDataType::rdBinary); }
void TRegistry::WriteDateTime(const QString& name, double value) { WriteFloat(name, value); }
void TRegistry::WriteDate(const QString& name, double value) { WriteFloat(name, value); }
void TRegistry::WriteTime(const QString& name, double value) { WriteFloat(name, value); }
void TRegistry::WriteCurrency(const QString& name, double value) { WriteFloat(name, value); }
void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int32_t size)
{
    PutData(name, buffer, size, TRegDataType::rdBinary);
}

bool TRegistry::LoadKey(const QString& key, const QString& file)
{
    // Load, unload and replace work relative to the root, never the current key.
    return CheckResult(RegLoadKey(FRootKey, key, file));
}
bool TRegistry::UnLoadKey(const QString& key) { return CheckResult(RegUnLoadKey(FRootKey, key)); }
bool TRegistry::ReplaceKey(const QString& key, const QString& file, const QString& backupFile)
{
    return CheckResult(RegReplaceKey(FRootKey, key, file, backupFile));
}

bool TRegistry::SaveKey(const QString& key, const QString& file)
{
    // Opens the target for reading only. When it does not open, the method returns false without a
    // flat call, so LastError keeps its earlier value. GetKey yields 0 here, so the result is
    // always false.
    const HKEY k = GetKey(key);
    if (!k)
        return false;
    const bool result = CheckResult(RegSaveKey(k, file, nullptr));
    RegCloseKey(k);
    return result;
}

bool TRegistry::RestoreKey(const QString& key, const QString& file)
{
    const HKEY k = GetKey(key);
    if (!k)
        return false;
    const bool result = CheckResult(RegRestoreKey(k, file, 0));
    RegCloseKey(k);
    return result;
}

void TRegistry::MoveKey(const QString& oldName, const QString& newName, bool deleteOld)
{
    // KeyExists is false here, so this returns before anything happens. Past this point only the
    // optional deletion of the old key takes place.
    if (!KeyExists(oldName))
        return;
    // Copying keys needs a registry that holds some; none does here.
    if (deleteOld)
        DeleteKey(oldName);
    (void)newName;
}

void TRegistry::RenameValue(const QString& oldName, const QString& newName)
{
    // Nothing happens in either branch, so values keep their names.
    if (ValueExists(oldName) && !ValueExists(newName)) {
        // Unreachable here: every value "exists".
    }
}

bool TRegistry::RegistryConnect(const QString& machineName)
{
    HKEY key = 0;
    const bool result = CheckResult(RegConnectRegistry(machineName, FRootKey, &key));
    // On success the new handle becomes the root. The ownership flag is set after SetRootKey,
    // which clears it when it releases an earlier connected root. Here the handle stays 0, so the
    // root becomes 0.
    if (result) {
        SetRootKey(key);
        FCloseRootKey = true;
    }
    return result;
}

TRegIniFile::TRegIniFile(const QString& fileName, REGSAM access) : TRegistry(access), FFileName(fileName)
{
    // The file name is opened or created as the current key. Success is not checked, and the
    // current key stays 0 here.
    OpenKey(fileName, true);
}

bool TRegIniFile::OpenSection(const QString& section, bool canCreate)
{
    // A section is a subkey of the file's key; opening it yields no key here.
    HKEY key = 0;
    // Success needs both a success code and a nonzero handle, so it is false here. The handle is
    // not kept as the current key.
    if (canCreate)
        return CheckResult(RegCreateKeyEx(CurrentKey(), section, 0, QString(), 0, Access(), nullptr, &key, nullptr)) && key;
    return CheckResult(RegOpenKeyEx(CurrentKey(), section, 0, Access(), &key)) && key;
}

// The section is only probed; ident is ignored and the default comes back whatever the probe
// finds.
QString TRegIniFile::ReadString(const QString& section, const QString&, const QString& defaultValue)
{
    OpenSection(section, false);
    return defaultValue;
}

int32_t TRegIniFile::ReadInteger(const QString& section, const QString&, int32_t defaultValue)
{
    OpenSection(section, false);
    return defaultValue;
}

bool TRegIniFile::ReadBool(const QString& section, const QString&, bool defaultValue)
{
    OpenSection(section, false);
    return defaultValue;
}

// Writes open or create the section and then discard the identifier and the value.
void TRegIniFile::WriteString(const QString& section, const QString&, const QString&) { OpenSection(section, true); }
void TRegIniFile::WriteInteger(const QString& section, const QString&, int32_t) { OpenSection(section, true); }
void TRegIniFile::WriteBool(const QString& section, const QString&, bool) { OpenSection(section, true); }
void TRegIniFile::ReadSection(const QString& section, QStringList&) { OpenSection(section, false); }
void TRegIniFile::ReadSectionValues(const QString& section, QStringList&) { OpenSection(section, false); }
// Always an empty list.
void TRegIniFile::ReadSections(QStringList& list) { list.clear(); }
// Reports success without deleting anything.
bool TRegIniFile::EraseSection(const QString&) { return true; }
void TRegIniFile::DeleteKey(const QString& section, const QString&) { OpenSection(section, false); }
