// The XML document framework over libxml2: one node object per node of the tree,
// created as the class registered for its tag and kept for the document's life.
#pragma once

#include "XMLIntf.h"

#include <QByteArray>

#include <memory>
#include <vector>

struct _xmlNode;
struct _xmlDoc;
class TXMLDocument;

namespace xmldom {
class XMLNodeList;
}

class TXMLNode : public virtual IXMLNode
{
public:
    TXMLNode();
    TXMLNode(const TXMLNode &) = delete;
    TXMLNode &operator=(const TXMLNode &) = delete;
    ~TXMLNode() override;

    QString NodeName() const override;
    QString LocalName() const override;
    QString Prefix() const override;
    QString NamespaceURI() const override;
    TNodeType NodeType() const override;
    QString Text() override;
    void SetText(const QString &value) override;
    QVariant NodeValue() override;
    void SetNodeValue(const QVariant &value) override;
    IXMLNodeListPtr AttributeNodes() override;
    IXMLNodeListPtr ChildNodes() override;
    bool HasAttribute(const QString &name) const override;
    QVariant GetAttribute(const QString &name) override;
    void SetAttribute(const QString &name, const QVariant &value) override;
    bool HasChildNodes() const override;
    bool IsTextElement() const override;
    IXMLNodePtr ParentNode() override;
    IXMLNodePtr AddChild(const QString &tagName, int index = -1) override;
    IXMLNodePtr AddChild(const QString &tagName, const QString &namespaceURI, int index) override;
    void RegisterChildNode(const QString &tagName, TXMLNodeClass nodeClass,
                           const QString &namespaceURI = QString()) override;
    IXMLDocumentPtr OwnerDocument() override;
    QString XML() override;
    const char *ClassName() const override { return "TXMLNode"; }

    // Registers a class for a tag in this element's namespace; Tag must outlive the
    // document (a literal).
    void RegisterChildNode(const char *tag, TXMLNodeClass nodeClass);
    // A collection of class C hosted on this node, kept as long as this object.
    template <class C>
    C *CreateCollection(const TXMLInterface &itemInterface, const char *itemTag);

    _xmlNode *DOMNode() const { return FNode; }
    TXMLDocument *Document() const { return FDocument; }

protected:
    friend class TXMLDocument;
    friend class TXMLNodeCollection;
    friend class xmldom::XMLNodeList;

    // Runs once the object is bound to its node.
    virtual void AfterConstruction() {}

    // A handle on Node that keeps the whole document alive.
    template <class T>
    std::shared_ptr<T> Ref(T *node) const;
    // Node as interface I; fails with "Interface not supported".
    template <class I>
    std::shared_ptr<I> RefAs(TXMLNode *node) const;

    // The typed accessors: attribute lookups by name (creating missing attributes),
    // and the first child element of a tag in this element's namespace (creating it).
    QString AttrText(const char *name);
    int AttrInt(const char *name);
    void SetAttrText(const char *name, const QString &value);
    void SetAttrInt(const char *name, int value);
    TXMLNode *ChildElement(const char *tag);

    TXMLNodeClass ChildClassFor(const _xmlNode *child) const;
    TXMLNode *InsertElement(const QByteArray &qualifiedName, const QByteArray &namespaceURI,
                            bool inheritNamespace, int index);
    void CheckElement(const char *operation) const;

private:
    struct ChildClass
    {
        QByteArray tag;
        QByteArray ns; // empty: the registering element's own namespace
        TXMLNodeClass nodeClass;
    };

    _xmlNode *FNode = nullptr;
    TXMLDocument *FDocument = nullptr;
    std::vector<ChildClass> FChildClasses;
    std::unique_ptr<xmldom::XMLNodeList> FChildNodes;
    std::unique_ptr<xmldom::XMLNodeList> FAttributeNodes;
    std::vector<std::unique_ptr<TXMLNode>> FCollections;
};

// Child elements of one item tag, hosted on an element node: either the element's
// own repeated content or a view on some of its children.
class TXMLNodeCollection : public TXMLNode, public virtual IXMLNodeCollection
{
public:
    int Get_Count() override;
    IXMLNodePtr Get_Node(int index) override;
    void Clear() override;
    void Delete(int index) override;
    int Remove(const IXMLNodePtr &node) override;
    const char *ClassName() const override { return "TXMLNodeCollection"; }

    QString ItemTag() const { return QString::fromUtf8(FItemTag); }
    void SetItemTag(const char *tag) { FItemTag = QByteArray(tag); }
    const TXMLInterface *ItemInterface() const { return FItemInterface; }
    void SetItemInterface(const TXMLInterface &itemInterface) { FItemInterface = &itemInterface; }
    QString ItemNS() const;
    void SetItemNS(const QString &namespaceURI);

protected:
    void AfterConstruction() override;

    // Item Index; fails with "List index out of bounds (Index)".
    TXMLNode *ItemAt(int index);
    // A new item element at Index of the host's child nodes (-1: after the last).
    TXMLNode *AddItem(int index);
    // As AddItem, holding one text node with Value.
    TXMLNode *AddTextItem(int index, const QString &value);
    // The text of item Index as an element's text.
    QString ItemText(int index);
    // The value of item Index converted to text; an empty item fails.
    QString ItemValueText(int index);

private:
    friend class TXMLNode;
    const std::vector<_xmlNode *> &Items();

    QByteArray FItemTag;
    const TXMLInterface *FItemInterface = nullptr;
    QByteArray FItemNS;
    bool FItemNSSet = false; // unset: the host's namespace
    std::vector<_xmlNode *> FItems;
    quint64 FItemsStamp = ~quint64(0);
};

class TXMLDocument : public IXMLDocument, public std::enable_shared_from_this<TXMLDocument>
{
    struct Token
    {
    };

public:
    explicit TXMLDocument(Token);
    ~TXMLDocument() override;
    TXMLDocument(const TXMLDocument &) = delete;
    TXMLDocument &operator=(const TXMLDocument &) = delete;

    static std::shared_ptr<TXMLDocument> Create();

    TXMLDocOptions Options() const override { return FOptions; }
    void SetOptions(TXMLDocOptions options) override { FOptions = options; }
    bool Active() const override { return FDoc != nullptr; }
    void SetActive(bool active) override;
    QString FileName() const override { return FFileName; }
    void LoadFromFile(const QString &fileName) override;
    void LoadFromXML(const QByteArray &xml) override;
    void SaveToFile(const QString &fileName) override;
    QByteArray SaveToXML() override;
    QString XML() override;
    bool IsEmptyDoc() const override;
    IXMLNodePtr DocumentElement() override;
    IXMLNodePtr GetDocBinding(const QString &tagName, TXMLNodeClass nodeClass,
                              const QString &namespaceURI = QString()) override;

    // The object of a node of this document, created on first use.
    TXMLNode *Wrap(_xmlNode *node);
    // Every change of the tree moves the stamp, so cached item lists know to refresh.
    void Touch() { ++FStamp; }
    quint64 Stamp() const { return FStamp; }
    // A node taken out of the tree stays valid, owned by the document.
    void Detach(_xmlNode *node);
    _xmlDoc *DOMDocument() const { return FDoc; }

private:
    struct Binding
    {
        QByteArray tag;
        QByteArray ns;
        TXMLNodeClass nodeClass;
    };

    TXMLNode *CreateObject(_xmlNode *node);
    // Lets the nodes from Top down get new objects on their next use.
    void ForgetObjects(_xmlNode *top);
    void Replace(_xmlDoc *doc);
    QByteArray Serialize(const char *encoding, bool indent);

    _xmlDoc *FDoc = nullptr;
    TXMLDocOptions FOptions = TXMLDocOptions(doNodeAutoCreate) | doAttrNull | doAutoPrefix | doNamespaceDecl;
    QString FFileName;
    std::vector<Binding> FBindings;
    std::vector<std::unique_ptr<TXMLNode>> FObjects;
    std::vector<_xmlNode *> FDetached;
    std::vector<_xmlDoc *> FRetired; // earlier trees, kept while their node objects live
    quint64 FStamp = 0;
};

template <class T>
std::shared_ptr<T> TXMLNode::Ref(T *node) const
{
    if (!node)
        return nullptr;
    return std::shared_ptr<T>(FDocument->shared_from_this(), node);
}

template <class I>
std::shared_ptr<I> TXMLNode::RefAs(TXMLNode *node) const
{
    if (!node)
        return nullptr;
    I *target = dynamic_cast<I *>(node);
    if (!target)
        throw EIntfCastError(QStringLiteral("Interface not supported"));
    return Ref(target);
}

template <class C>
C *TXMLNode::CreateCollection(const TXMLInterface &itemInterface, const char *itemTag)
{
    auto collection = std::make_unique<C>();
    C *raw = collection.get();
    raw->FNode = FNode;
    raw->FDocument = FDocument;
    raw->SetItemInterface(itemInterface);
    raw->SetItemTag(itemTag);
    FCollections.push_back(std::move(collection));
    return raw;
}
