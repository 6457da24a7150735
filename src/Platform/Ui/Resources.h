// The program's resources: bitmaps and raw data by type and name, found among the Qt resources
// under ":/" or among resources registered at run time.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Ui {

// A resource that does not exist ("Resource <name> not found").
QV_DECLARE_EXCEPTION(EResNotFound, Exception);

// Resource types of the Windows interface that the program's resources use.
constexpr uint16_t RT_BITMAP = 2;  // a device-independent bitmap: info header, palette, pixels
constexpr uint16_t RT_RCDATA = 10; // raw data (an image file, a text …)

// The name of a resource given by number: "#" and the number in decimal.
QString ResourceIdName(uint32_t id);

// Where a resource lives among the Qt resources: RT_RCDATA at ":/<name>" (where the program's
// text resources are read from, too), RT_BITMAP at ":/BITMAP/<name>", any other type at
// ":/#<type>/<name>".
QString ResourcePath(uint16_t type, const QString& name);

// Registers the bytes of a resource (tests; resources made at run time). A registered resource
// hides a Qt resource of the same type and name; registering again replaces the bytes.
// Any thread.
void RegisterResource(uint16_t type, const QString& name, const QByteArray& bytes);
void UnregisterResource(uint16_t type, const QString& name);

// The bytes of a resource: registered ones first, then the Qt resource at ResourcePath. A name
// is looked up as written, then in upper case (resource compilers store names in upper case).
// False when there is none. Any thread.
bool FindResource(uint16_t type, const QString& name, QByteArray& bytes);
// As FindResource, raising EResNotFound when there is none.
QByteArray LoadResource(uint16_t type, const QString& name);

} // namespace Ui
