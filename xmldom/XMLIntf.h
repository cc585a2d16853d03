// Interfaces of the XML document framework: documents, nodes, node lists and node
// collections, handed out as reference-counted handles.
#pragma once

#include "Exceptions.h"

#include <QFlags>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>

class IXMLNode;
class IXMLNodeList;
class IXMLNodeCollection;
class IXMLDocument;
class TXMLNode;

using IXMLNodePtr = std::shared_ptr<IXMLNode>;
using IXMLNodeListPtr = std::shared_ptr<IXMLNodeList>;
using IXMLNodeCollectionPtr = std::shared_ptr<IXMLNodeCollection>;
using IXMLDocumentPtr = std::shared_ptr<IXMLDocument>;

enum TNodeType {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

enum TXMLDocOption {
    doNodeAutoCreate = 0x01,
    doNodeAutoIndent = 0x02,
    doAttrNull = 0x04,
    doAutoPrefix = 0x08,
    doNamespaceDecl = 0x10,
};
Q_DECLARE_FLAGS(TXMLDocOptions, TXMLDocOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TXMLDocOptions)

// The class that represents an element node: creates an unattached object that the
// document then binds to its node.
using TXMLNodeClass = TXMLNode *(*)();

// An interface as a run-time value: its identifier, its name and a test whether a
// node object supports it. Collections keep one to pick their items.
struct TXMLInterface
{
    QUuid iid;
    const char *name;
    bool (*supports)(const IXMLNode *node);
};

template <class I>
const TXMLInterface &InterfaceOf()
{
    static const TXMLInterface info{I::IID, I::Name, [](const IXMLNode *node) {
                                        return dynamic_cast<const I *>(node) != nullptr;
                                    }};
    return info;
}

namespace xmldom {

// The interface cast of the framework: nothing casts to nothing, an object that does
// not support the interface fails.
template <class T, class S>
std::shared_ptr<T> as(const std::shared_ptr<S> &source)
{
    if (!source)
        return nullptr;
    if (T *target = dynamic_cast<T *>(source.get()))
        return std::shared_ptr<T>(source, target);
    throw EIntfCastError(QStringLiteral("Interface not supported"));
}

template <class T, class S>
bool supports(const std::shared_ptr<S> &source)
{
    return source && dynamic_cast<T *>(source.get()) != nullptr;
}

// Variant conversions with the class library's failure for null and non-numeric text.
int varToInt(const QVariant &value);
QString varToOleStr(const QVariant &value);

} // namespace xmldom

class IXMLNode
{
public:
    static constexpr QUuid IID{0x395950c0, 0x7e5d, 0x11d4, 0x83, 0xda, 0x00, 0xc0, 0x4f, 0x60, 0xb2, 0xdd};
    static constexpr const char *Name = "IXMLNode";

    virtual ~IXMLNode() = default;

    virtual QString NodeName() const = 0;
    virtual QString LocalName() const = 0;
    virtual QString Prefix() const = 0;
    virtual QString NamespaceURI() const = 0;
    virtual TNodeType NodeType() const = 0;
    // An element's text is its one text node; an element without children gets an
    // empty one, any other content fails.
    virtual QString Text() = 0;
    virtual void SetText(const QString &value) = 0;
    // The text, or null when it is empty.
    virtual QVariant NodeValue() = 0;
    virtual void SetNodeValue(const QVariant &value) = 0;
    virtual IXMLNodeListPtr AttributeNodes() = 0;
    virtual IXMLNodeListPtr ChildNodes() = 0;
    virtual bool HasAttribute(const QString &name) const = 0;
    // The attribute's value, null when the element has no such attribute.
    virtual QVariant GetAttribute(const QString &name) = 0;
    virtual void SetAttribute(const QString &name, const QVariant &value) = 0;
    virtual bool HasChildNodes() const = 0;
    virtual bool IsTextElement() const = 0;
    virtual IXMLNodePtr ParentNode() = 0;
    // A new element among the child nodes, at Index (-1: after the last). Without a
    // namespace the element takes this element's own.
    virtual IXMLNodePtr AddChild(const QString &tagName, int index = -1) = 0;
    virtual IXMLNodePtr AddChild(const QString &tagName, const QString &namespaceURI, int index) = 0;
    // Child elements of that tag and namespace (empty: this element's) are created as
    // NodeClass.
    virtual void RegisterChildNode(const QString &tagName, TXMLNodeClass nodeClass,
                                   const QString &namespaceURI = QString()) = 0;
    virtual IXMLDocumentPtr OwnerDocument() = 0;
    virtual QString XML() = 0;
    // Name of the class that represents the node.
    virtual const char *ClassName() const = 0;
};

class IXMLNodeList
{
public:
    virtual ~IXMLNodeList() = default;

    virtual int Count() = 0;
    virtual IXMLNodePtr Nodes(int index) = 0;
    // Finds by name; with doNodeAutoCreate a missing attribute or element is added.
    virtual IXMLNodePtr Nodes(const QString &name) = 0;
    virtual IXMLNodePtr FindNode(const QString &nodeName) = 0;
    virtual IXMLNodePtr FindNode(const QString &localName, const QString &namespaceURI) = 0;
    virtual int IndexOf(const IXMLNodePtr &node) = 0;
    virtual IXMLNodePtr First() = 0;
    virtual IXMLNodePtr Last() = 0;
    virtual void Delete(int index) = 0;
    virtual int Remove(const IXMLNodePtr &node) = 0;
    virtual void Clear() = 0;
};

class IXMLNodeCollection : public virtual IXMLNode
{
public:
    static constexpr QUuid IID{0x395950c2, 0x7e5d, 0x11d4, 0x83, 0xda, 0x00, 0xc0, 0x4f, 0x60, 0xb2, 0xdd};
    static constexpr const char *Name = "IXMLNodeCollection";

    virtual int Get_Count() = 0;
    virtual IXMLNodePtr Get_Node(int index) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual int Remove(const IXMLNodePtr &node) = 0;
};

class IXMLDocument
{
public:
    virtual ~IXMLDocument() = default;

    virtual TXMLDocOptions Options() const = 0;
    virtual void SetOptions(TXMLDocOptions options) = 0;
    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual QString FileName() const = 0;
    virtual void LoadFromFile(const QString &fileName) = 0;
    virtual void LoadFromXML(const QByteArray &xml) = 0;
    virtual void SaveToFile(const QString &fileName) = 0;
    virtual QByteArray SaveToXML() = 0;
    virtual QString XML() = 0;
    virtual bool IsEmptyDoc() const = 0;
    virtual IXMLNodePtr DocumentElement() = 0;
    // Records that a document element of that tag and namespace is NodeClass,
    // activates the document, adds the element when there is none and returns it.
    virtual IXMLNodePtr GetDocBinding(const QString &tagName, TXMLNodeClass nodeClass,
                                      const QString &namespaceURI = QString()) = 0;
};

// A new, inactive document with the default options.
IXMLDocumentPtr NewXMLDocument();
// A document loaded from the file.
IXMLDocumentPtr LoadXMLDocument(const QString &fileName);
