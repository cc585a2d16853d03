// Resource modules: where named resources (theme texts, bitmaps, strings) come from.
// Module 0 is the program's own compiled-in resources (resources/res/<TYPE>/<NAME>);
// a loaded module is a Qt binary resource file (.rcc) laid out the same way.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

using HMODULE = quintptr;

namespace winapi {

// Resource types as the program names them.
inline const QString kRtRcData = QStringLiteral("RCDATA");
inline const QString kRtBitmap = QStringLiteral("BITMAP");

// Loads the resource file at PATH as a module; answers its handle, or 0 when the
// file is missing, not a resource file, a damaged one or one that is or unpacks to
// more than kResourceModuleLimit. The module is read from a checked copy of the file
// taken now.
HMODULE LoadResourceModule(const QString &path);
// Unloads a module loaded by LoadResourceModule; module 0 and unknown handles are ignored.
void FreeResourceModule(HMODULE module);
// The file a module was loaded from; empty for module 0 and unknown handles.
QString ResourceModuleFileName(HMODULE module);

// The Qt path of resource NAME of TYPE in MODULE (":/app/TYPE/NAME" for module 0).
// Names and types are matched in upper case, as Windows matches them.
QString resourcePath(HMODULE module, const QString &type, const QString &name);
bool resourceExists(HMODULE module, const QString &type, const QString &name);
// The bytes of the resource, or none when MODULE holds no such resource.
std::optional<QByteArray> findResource(HMODULE module, const QString &type, const QString &name);

} // namespace winapi
