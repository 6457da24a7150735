/*
 * Looks up resource bytes by type and name, first in a mutex-guarded table of resources registered
 * at run time, then as a file among the Qt resources at ResourcePath. FindResource tries the name
 * as given, then in upper case; LoadResource turns a miss into EResNotFound.
 */
#include "Platform/Ui/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <utility>

namespace Ui {

namespace {

// Qt resources are compiled into the program and are at most a few megabytes; anything larger
// at that path is not one of ours.
constexpr qint64 MaxResourceSize = qint64(256) << 20;

// Keyed by type and name together, so one name under two types is two resources.
struct TRegistered {
    std::mutex Lock;
    QHash<std::pair<uint16_t, QString>, QByteArray> Resources;
};

TRegistered& Registered()
{
    static TRegistered registered;
    return registered;
}

bool FindExactly(uint16_t type, const QString& name, QByteArray& bytes)
{
    {
        TRegistered& r = Registered();
        std::lock_guard guard(r.Lock);
        auto it = r.Resources.constFind({type, name});
        if (it != r.Resources.constEnd()) {
            bytes = it.value();
            return true;
        }
    }
    // The lock is released before the file is read, so a slow read holds up no other caller.
    const QString path = ResourcePath(type, name);
    // A folder of the resources (":/BITMAP" itself) is no resource.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // A file that cannot be opened or is oversized counts as no resource, and bytes is left
    // untouched.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxResourceSize)
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace

QString ResourceIdName(uint32_t id)
{
    return QStringLiteral("#%1").arg(id);
}

QString ResourcePath(uint16_t type, const QString& name)
{
    switch (type) {
    case RT_RCDATA: return QStringLiteral(":/") + name;
    case RT_BITMAP: return QStringLiteral(":/BITMAP/") + name;
    // For example, type 5 and name X give ":/#5/X".
    default: return QStringLiteral(":/#%1/").arg(type) + name;
    }
}

void RegisterResource(uint16_t type, const QString& name, const QByteArray& bytes)
{
    TRegistered& r = Registered();
    std::lock_guard guard(r.Lock);
    r.Resources.insert({type, name}, bytes);
}

void UnregisterResource(uint16_t type, const QString& name)
{
    TRegistered& r = Registered();
    std::lock_guard guard(r.Lock);
    r.Resources.remove({type, name});
}

bool FindResource(uint16_t type, const QString& name, QByteArray& bytes)
{
    if (name.isEmpty())
        return false;
    if (FindExactly(type, name, bytes))
        return true;
    const QString upper = name.toUpper();
    // Skipped when the name is already upper case, for example "LOGO", so the same lookup is not
    // done twice.
    return upper != name && FindExactly(type, upper, bytes);
}

QByteArray LoadResource(uint16_t type, const QString& name)
{
    QByteArray bytes;
    if (!FindResource(type, name, bytes))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
    return bytes;
}

} // namespace Ui
