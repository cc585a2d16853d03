// The typed view of a WiX 3.x source document: the interfaces of every element type
// and the one entry point that binds a loaded document's "Wix" element.
#pragma once

#include "wixInterfaces.h"

#include <QString>

// The namespace of WiX 3.x source files.
inline const QString WixNamespaceURI = QStringLiteral("http://schemas.microsoft.com/wix/2006/wi");

// The document element as the WiX root; a document without an element gets an empty
// "Wix" element. Any other root fails with "Interface not supported".
IXMLWixPtr BindWixDocument(const IXMLDocumentPtr &document);
