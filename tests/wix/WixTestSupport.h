// Helpers of the WiX model tests: documents from text, canonical forms, failures.
#pragma once

#include "XMLDoc.h"
#include "XmlTestSupport.h"
#include "wixBinding.h"

#include <QString>

namespace wixtest {

struct Bound
{
    IXMLDocumentPtr document;
    IXMLWixPtr wix;
};

// A document holding Body inside a WiX root element, bound.
inline Bound bindWix(const QByteArray &body)
{
    Bound bound;
    bound.document = NewXMLDocument();
    bound.document->LoadFromXML("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Wix xmlns=\"" + kWixNs + "\">"
                                + body + "</Wix>");
    bound.wix = BindWixDocument(bound.document);
    return bound;
}

} // namespace wixtest
