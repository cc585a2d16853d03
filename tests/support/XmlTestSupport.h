// Helpers of the XML tests: canonical forms of documents and the failures of calls.
#pragma once

#include "Exceptions.h"
#include "XMLIntf.h"

#include <QString>

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <stdexcept>

namespace wixtest {

inline const QByteArray kWixNs = "http://schemas.microsoft.com/wix/2006/wi";

// Canonical XML (comments kept) of a text, read as the framework reads it: layout
// whitespace between elements is not content.
inline QByteArray canonical(const QByteArray &xml)
{
    xmlDoc *doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                                XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        throw std::runtime_error("not well-formed");
    xmlChar *out = nullptr;
    const int size = xmlC14NDocDumpMemory(doc, nullptr, 0, nullptr, 1, &out);
    QByteArray result = size >= 0 ? QByteArray(reinterpret_cast<const char *>(out), size) : QByteArray();
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}

// The message of the failure of class E that F raises, with its class name in front.
template <class E, class F>
QString failure(F &&f)
{
    try {
        f();
    } catch (const E &error) {
        return QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message();
    }
    return QStringLiteral("<no failure>");
}

// Child node Index of an element, as the class that represents it.
inline QString classOf(const IXMLNodePtr &node)
{
    return node ? QString::fromLatin1(node->ClassName()) : QStringLiteral("<none>");
}

} // namespace wixtest
