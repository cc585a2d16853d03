// The entry point of the WiX document model.
#include "wixBinding.h"

#include "wixFactories.h"

IXMLWixPtr BindWixDocument(const IXMLDocumentPtr &document)
{
    return xmldom::as<IXMLWix>(document->GetDocBinding(QStringLiteral("Wix"), &wixgen::New_TXMLWix, WixNamespaceURI));
}
