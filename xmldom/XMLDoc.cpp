// The XML document framework over libxml2.
#include "XMLDoc.h"

#include "WholeFileSave.h"

#include <QFile>
#include <QSaveFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Copies the text, which libxml2 holds as UTF-8, so the result outlives the tree or buffer it came
// from. Null gives an empty string.
QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Lends the array's own bytes: the pointer holds only while TEXT lives unchanged. A temporary
// argument lasts until the end of the calling expression, which is enough for a libxml2 call that
// copies.
const xmlChar *toXml(const QByteArray &text)
{
    return reinterpret_cast<const xmlChar *>(text.constData());
}

// A node without a namespace gives "" rather than null, so results can go straight to strcmp and
// "no namespace" equals an empty URI.
const char *nsHref(const xmlNode *node)
{
    return node->ns && node->ns->href ? reinterpret_cast<const char *>(node->ns->href) : "";
}

bool isElement(const xmlNode *node)
{
    return node && node->type == XML_ELEMENT_NODE;
}

// Whether the node's children are its own child nodes. An entity reference points at
// the entity's declaration, which the document type holds and every reference shares:
// its text is the reference's, its nodes are nobody's children.
bool holdsChildNodes(const xmlNode *node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
}

// xmlNodeGetContent builds a new string that the caller owns, with entity references replaced by
// their text; it is copied before being freed.
QString contentOf(const xmlNode *node)
{
    xmlChar *content = xmlNodeGetContent(node);
    QString result = fromXml(content);
    xmlFree(content);
    return result;
}

[[noreturn]] void indexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

[[noreturn]] void notSingleText(const QString &name)
{
    throw EXMLDocError(QStringLiteral("Element \"%1\" does not contain a single text node").arg(name));
}

// With QUALIFIED a name may carry one prefix, as in "a:b"; without it a colon is refused. libxml2
// answers 0 for a valid name, and the argument 0 forbids blanks around it.
void checkName(const QByteArray &name, bool qualified)
{
    const int status = qualified ? xmlValidateQName(toXml(name), 0) : xmlValidateNCName(toXml(name), 0);
    if (name.isEmpty() || status != 0)
        throw EXMLDocError(QStringLiteral("Invalid XML name \"%1\"").arg(QString::fromUtf8(name)));
}

// XML 1.0 cannot carry most control characters, not even as references: a value
// holding one would be saved as a document that no parser reads back.
void checkText(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Tab, line feed and carriage return are the control characters below 0x20 that pass.
        // U+0001 fails with "#x1" in the message.
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF)
            throw EXMLDocError(QStringLiteral("Character #x%1 cannot stand in an XML document")
                                   .arg(QString::number(uint(c), 16).toUpper()));
    }
}

// Finds an attribute by its name as written. A prefix is compared as text, not by the URI it
// stands for, and a name without a prefix matches only an attribute without a namespace.
xmlAttr *findAttribute(const xmlNode *node, const QByteArray &name)
{
    const int colon = name.indexOf(':');
    for (xmlAttr *attr = node->properties; attr; attr = attr->next) {
        const char *local = reinterpret_cast<const char *>(attr->name);
        if (colon < 0) {
            // With "a:b" the colon is at 1, so the prefix is "a" and the local name "b"; without a
            // colon the whole name is compared.
            if (!attr->ns && name == local)
                return attr;
        } else if (attr->ns && attr->ns->prefix
                   && name.left(colon) == reinterpret_cast<const char *>(attr->ns->prefix)
                   && name.mid(colon + 1) == local) {
            return attr;
        }
    }
    return nullptr;
}

// Collects libxml2's complaints about one parse instead of letting them reach stderr.
struct ParseErrors
{
    QString first;
    // Static, so that it can serve as a C callback; SELF is the ParseErrors registered along with
    // it.
    static void collect(void *self, xmlErrorPtr error)
    {
        auto *errors = static_cast<ParseErrors *>(self);
        // The first real error is kept, since later ones are often its consequences. Warnings rank
        // below XML_ERR_ERROR and are skipped.
        if (!error || !errors->first.isEmpty() || error->level < XML_ERR_ERROR)
            return;
        errors->first = QString::fromUtf8(error->message ? error->message : "XML parse error").trimmed();
        // For parser errors libxml2 reports the column in int2.
        if (error->line > 0)
            errors->first += QStringLiteral(" (line %1, column %2)").arg(error->line).arg(error->int2);
    }
};

} // namespace

namespace xmldom {

// Converts strictly: "+12" gives 12, while an empty text, " 12" and "1.5" raise the cast error. A
// null variant fails with its own message.
int varToInt(const QVariant &value)
{
    if (value.isNull())
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    const QString text = value.toString();
    bool ok = false;
    int result = 0;
    // Decimal digits with an optional sign, nothing around them.
    const bool shaped = !text.isEmpty() && std::all_of(text.begin() + ((text[0] == u'-' || text[0] == u'+') ? 1 : 0),
                                                       text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // A lone "-" gets through the digit test because no characters follow the sign, so the length
    // is checked as well.
    if (shaped && text.size() > ((text[0] == u'-' || text[0] == u'+') ? 1 : 0))
        result = text.toInt(&ok, 10);
    // Also reached by well-shaped numbers outside the int range, such as "2147483648", for which
    // toInt clears ok.
    if (!ok)
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (OleStr) into type (Integer)"));
    return result;
}

QString varToOleStr(const QVariant &value)
{
    if (value.isNull())
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"));
    return value.toString();
}

// The attribute nodes or the child nodes of one node, as a list by index and name.
class XMLNodeList final : public IXMLNodeList
{
public:
    XMLNodeList(TXMLNode *owner, bool attributes) : FOwner(owner), FAttributes(attributes) {}

    int Count() override { return int(Refresh().size()); }

    IXMLNodePtr Nodes(int index) override { return FOwner->Ref(At(index)); }

    // Looking up a missing name can change the document: with doNodeAutoCreate the node is
    // created, otherwise the call throws.
    IXMLNodePtr Nodes(const QString &name) override
    {
        if (IXMLNodePtr found = FindNode(name))
            return found;
        if (!(FOwner->FDocument->Options() & doNodeAutoCreate))
            throw EXMLDocError(QStringLiteral("Node \"%1\" not found").arg(name));
        if (FAttributes) {
            // The attribute is created empty and then looked up again, which yields its node
            // object.
            FOwner->SetAttribute(name, QString());
            return FindNode(name);
        }
        // This form of AddChild puts an unprefixed name into the owner's namespace.
        return FOwner->AddChild(name);
    }

    // Compares the full node name, prefix included, so "#text" or "#comment" finds the first such
    // node. Nodes passed on the way get their objects made too.
    IXMLNodePtr FindNode(const QString &nodeName) override
    {
        for (xmlNode *node : Refresh()) {
            TXMLNode *object = FOwner->FDocument->Wrap(node);
            if (object->NodeName() == nodeName)
                return FOwner->Ref(object);
        }
        return nullptr;
    }

    // Matches by local name and namespace URI, whatever the prefix, and makes an object for the
    // match alone.
    IXMLNodePtr FindNode(const QString &localName, const QString &namespaceURI) override
    {
        const QByteArray local = localName.toUtf8();
        const QByteArray ns = namespaceURI.toUtf8();
        for (xmlNode *node : Refresh()) {
            if (node->name && local == reinterpret_cast<const char *>(node->name) && ns == nsHref(node))
                return FOwner->Ref(FOwner->FDocument->Wrap(node));
        }
        return nullptr;
    }

    int IndexOf(const IXMLNodePtr &node) override
    {
        auto *object = dynamic_cast<TXMLNode *>(node.get());
        if (!object)
            return -1;
        const auto &nodes = Refresh();
        // Tree nodes are compared, not objects, so an object that ForgetObjects has cut loose
        // still finds its place.
        const auto it = std::find(nodes.begin(), nodes.end(), object->FNode);
        return it == nodes.end() ? -1 : int(it - nodes.begin());
    }

    IXMLNodePtr First() override { return Count() ? Nodes(0) : nullptr; }
    IXMLNodePtr Last() override { return Count() ? Nodes(Count() - 1) : nullptr; }

    void Delete(int index) override
    {
        xmlNode *node = At(index)->FNode;
        // The node leaves the tree but is not freed; the document keeps it for interfaces that
        // still point at it.
        FOwner->FDocument->Detach(node);
    }

    int Remove(const IXMLNodePtr &node) override
    {
        const int index = IndexOf(node);
        if (index >= 0)
            Delete(index);
        return index;
    }

    void Clear() override
    {
        // Each Delete changes the document, so the count comes from a rebuilt list on the next
        // round.
        while (Count() > 0)
            Delete(0);
    }

private:
    TXMLNode *At(int index)
    {
        const auto &nodes = Refresh();
        if (index < 0 || index >= int(nodes.size()))
            indexError(index);
        return FOwner->FDocument->Wrap(nodes[size_t(index)]);
    }

    // Returns the cached nodes while the document's stamp equals the one they were collected
    // under. The stamp belongs to the document, so a change elsewhere in it also causes a rebuild.
    // Do not hold the reference across a change.
    const std::vector<xmlNode *> &Refresh()
    {
        const quint64 stamp = FOwner->FDocument->Stamp();
        if (stamp == FStamp)
            return FNodes;
        FNodes.clear();
        xmlNode *owner = FOwner->FNode;
        if (FAttributes) {
            if (isElement(owner)) {
                // Attributes go into the same vector as child nodes because xmlAttr begins with
                // the same fields as xmlNode.
                for (xmlAttr *attr = owner->properties; attr; attr = attr->next)
                    FNodes.push_back(reinterpret_cast<xmlNode *>(attr));
            }
        } else if (holdsChildNodes(owner)) {
            for (xmlNode *child = owner->children; child; child = child->next)
                FNodes.push_back(child);
        }
        FStamp = stamp;
        return FNodes;
    }

    TXMLNode *FOwner;
    bool FAttributes;
    std::vector<xmlNode *> FNodes;
    // A start value that stands for "not collected yet", so that the first Refresh fills the list.
    quint64 FStamp = ~quint64(0);
};

} // namespace xmldom

// ---------------------------------------------------------------------------------
// TXMLNode

TXMLNode::TXMLNode() = default;
TXMLNode::~TXMLNode() = default;

QString TXMLNode::NodeName() const
{
    if (FNode->type == XML_DOCUMENT_NODE)
        return QStringLiteral("#document");
    if (FNode->type == XML_TEXT_NODE)
        return QStringLiteral("#text");
    if (FNode->type == XML_CDATA_SECTION_NODE)
        return QStringLiteral("#cdata-section");
    if (FNode->type == XML_COMMENT_NODE)
        return QStringLiteral("#comment");
    // Remaining kinds use their own name, with a prefix where there is one: "a:b", or the target
    // of a processing instruction.
    const QString local = LocalName();
    const QString prefix = Prefix();
    return prefix.isEmpty() ? local : prefix + u':' + local;
}

QString TXMLNode::LocalName() const
{
    return fromXml(FNode->name);
}

QString TXMLNode::Prefix() const
{
    // The namespace field is read just for the two kinds that carry a namespace; other libxml2
    // structures need not have it in that place.
    if ((FNode->type == XML_ELEMENT_NODE || FNode->type == XML_ATTRIBUTE_NODE) && FNode->ns)
        return fromXml(FNode->ns->prefix);
    return QString();
}

QString TXMLNode::NamespaceURI() const
{
    if (FNode->type == XML_ELEMENT_NODE || FNode->type == XML_ATTRIBUTE_NODE)
        return QString::fromUtf8(nsHref(FNode));
    return QString();
}

TNodeType TXMLNode::NodeType() const
{
    switch (FNode->type) {
    case XML_ELEMENT_NODE: return ntElement;
    case XML_ATTRIBUTE_NODE: return ntAttribute;
    case XML_TEXT_NODE: return ntText;
    case XML_CDATA_SECTION_NODE: return ntCData;
    case XML_ENTITY_REF_NODE: return ntEntityRef;
    case XML_ENTITY_NODE: return ntEntity;
    case XML_PI_NODE: return ntProcessingInstr;
    case XML_COMMENT_NODE: return ntComment;
    case XML_DOCUMENT_NODE: return ntDocument;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return ntDocType;
    case XML_DOCUMENT_FRAG_NODE: return ntDocFragment;
    case XML_NOTATION_NODE: return ntNotation;
    default: return ntReserved;
    }
}

// True for exactly one child that is text or CDATA. An empty element, text beside a comment, and
// text split by an entity reference do not qualify.
bool TXMLNode::IsTextElement() const
{
    const xmlNode *child = FNode->children;
    return FNode->type == XML_ELEMENT_NODE && child && !child->next
           && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE);
}

QString TXMLNode::Text()
{
    // Attributes and entity references keep their text in nodes below them, so it has to be
    // gathered; text, CDATA and comments hold it in content.
    if (FNode->type != XML_ELEMENT_NODE)
        return FNode->type == XML_ATTRIBUTE_NODE || FNode->type == XML_ENTITY_REF_NODE ? contentOf(FNode)
                                                                                        : fromXml(FNode->content);
    // Reading an empty element gives it an empty text node. The read therefore changes the tree,
    // and HasChildNodes answers true afterwards.
    if (!FNode->children) {
        xmlAddChild(FNode, xmlNewDocText(FNode->doc, reinterpret_cast<const xmlChar *>("")));
        FDocument->Touch();
        return QString();
    }
    if (!IsTextElement())
        notSingleText(NodeName());
    return fromXml(FNode->children->content);
}

void TXMLNode::SetText(const QString &value)
{
    // Checked before the tree is touched, so a refused value leaves the node as it was.
    checkText(value);
    const QByteArray text = value.toUtf8();
    if (FNode->type == XML_ATTRIBUTE_NODE) {
        // Replaces the value of the existing attribute in place, so FNode stays valid. The text is
        // taken literally: an "&" does not start an entity reference.
        xmlSetNsProp(FNode->parent, FNode->ns, FNode->name, toXml(text));
    } else if (FNode->type == XML_ELEMENT_NODE) {
        // The text goes into a text node, not onto the element itself, because
        // xmlNodeSetContentLen would parse entity references in an element's content. A single
        // CDATA child stays CDATA, and other content is refused rather than overwritten.
        if (!FNode->children)
            xmlAddChild(FNode, xmlNewDocText(FNode->doc, toXml(text)));
        else if (IsTextElement())
            xmlNodeSetContentLen(FNode->children, toXml(text), int(text.size()));
        else
            notSingleText(NodeName());
    } else if (FNode->type == XML_TEXT_NODE || FNode->type == XML_CDATA_SECTION_NODE
               || FNode->type == XML_COMMENT_NODE || FNode->type == XML_PI_NODE) {
        xmlNodeSetContentLen(FNode, toXml(text), int(text.size()));
    } else {
        throw EXMLDocError(QStringLiteral("Cannot set the text of node \"%1\"").arg(NodeName()));
    }
    // An empty element may just have gained a child, so lists collected earlier must be rebuilt.
    FDocument->Touch();
}

// With doAttrNull an empty text reads as null. The value comes from Text, so an element with mixed
// content throws and an empty one gains its text node.
QVariant TXMLNode::NodeValue()
{
    const QString text = Text();
    if (text.isEmpty() && (FDocument->Options() & doAttrNull))
        return QVariant();
    return QVariant(text);
}

void TXMLNode::SetNodeValue(const QVariant &value)
{
    SetText(value.isNull() ? QString() : value.toString());
}

IXMLNodeListPtr TXMLNode::AttributeNodes()
{
    // Created on first use and kept, so repeated calls share one list and its cached nodes.
    if (!FAttributeNodes)
        FAttributeNodes = std::make_unique<xmldom::XMLNodeList>(this, true);
    return Ref<IXMLNodeList>(FAttributeNodes.get());
}

IXMLNodeListPtr TXMLNode::ChildNodes()
{
    if (!FChildNodes)
        FChildNodes = std::make_unique<xmldom::XMLNodeList>(this, false);
    return Ref<IXMLNodeList>(FChildNodes.get());
}

bool TXMLNode::HasAttribute(const QString &name) const
{
    return isElement(FNode) && findAttribute(FNode, name.toUtf8());
}

// A missing attribute, or a node that is not an element, gives null instead of an error. With
// doAttrNull an attribute present but empty gives null too; HasAttribute tells the two apart.
QVariant TXMLNode::GetAttribute(const QString &name)
{
    if (!isElement(FNode))
        return QVariant();
    xmlAttr *attr = findAttribute(FNode, name.toUtf8());
    return attr ? FDocument->Wrap(reinterpret_cast<xmlNode *>(attr))->NodeValue() : QVariant();
}

void TXMLNode::SetAttribute(const QString &name, const QVariant &value)
{
    CheckElement("SetAttribute");
    const QByteArray qname = name.toUtf8();
    checkName(qname, true);
    // Name and text are both checked before the element changes.
    if (!value.isNull())
        checkText(value.toString());
    // Null does not remove the attribute; it is written as an empty one.
    const QByteArray text = value.isNull() ? QByteArray() : value.toString().toUtf8();
    if (xmlAttr *attr = findAttribute(FNode, qname)) {
        // Reusing the attribute's own namespace and name overwrites it in place, so an object
        // already made for it stays attached.
        xmlSetNsProp(FNode, attr->ns, attr->name, toXml(text));
    } else {
        const int colon = qname.indexOf(':');
        if (colon < 0) {
            // An unprefixed attribute has no namespace, even below a default namespace
            // declaration.
            xmlSetNsProp(FNode, nullptr, toXml(qname), toXml(text));
        } else {
            // Looks for the prefix on this element and then on its ancestors. An undeclared prefix
            // is an error, as there is no URI to declare it with.
            xmlNs *ns = xmlSearchNs(FNode->doc, FNode, toXml(qname.left(colon)));
            if (!ns)
                throw EXMLDocError(QStringLiteral("Namespace prefix of \"%1\" is not declared").arg(name));
            const QByteArray local = qname.mid(colon + 1);
            xmlSetNsProp(FNode, ns, toXml(local), toXml(text));
        }
    }
    FDocument->Touch();
}

bool TXMLNode::HasChildNodes() const
{
    return FNode->type == XML_ELEMENT_NODE && FNode->children != nullptr;
}

IXMLNodePtr TXMLNode::ParentNode()
{
    xmlNode *parent = FNode->parent;
    // The document element reports no parent, just like a detached node; the document node itself
    // is not handed out.
    if (!parent || parent->type == XML_DOCUMENT_NODE)
        return nullptr;
    return Ref(FDocument->Wrap(parent));
}

IXMLNodePtr TXMLNode::AddChild(const QString &tagName, int index)
{
    // True lets an unprefixed child take this element's namespace. The overload with a URI passes
    // false, and an empty URI there means no namespace.
    return Ref(InsertElement(tagName.toUtf8(), QByteArray(), true, index));
}

IXMLNodePtr TXMLNode::AddChild(const QString &tagName, const QString &namespaceURI, int index)
{
    return Ref(InsertElement(tagName.toUtf8(), namespaceURI.toUtf8(), false, index));
}

// Names the class for children with this tag. An empty namespace stands for this element's own, as
// ChildClassFor reads it. Register before a child's object is made, since Wrap returns an existing
// object unchanged.
void TXMLNode::RegisterChildNode(const QString &tagName, TXMLNodeClass nodeClass, const QString &namespaceURI)
{
    FChildClasses.push_back({tagName.toUtf8(), namespaceURI.toUtf8(), nodeClass});
}

void TXMLNode::RegisterChildNode(const char *tag, TXMLNodeClass nodeClass)
{
    // The tag is borrowed, not copied, so it must outlive this node, as a string literal does.
    FChildClasses.push_back({QByteArray::fromRawData(tag, qsizetype(std::strlen(tag))), QByteArray(), nodeClass});
}

IXMLDocumentPtr TXMLNode::OwnerDocument()
{
    return FDocument->shared_from_this();
}

QString TXMLNode::XML()
{
    xmlBuffer *buffer = xmlBufferCreate();
    xmlNodeDump(buffer, FNode->doc, FNode, 0, 0);
    QString result = fromXml(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return result;
}

void TXMLNode::CheckElement(const char *operation) const
{
    if (FNode->type != XML_ELEMENT_NODE)
        throw EXMLDocError(QStringLiteral("%1 needs an element node").arg(QLatin1String(operation)));
}

// The typed getters look the attribute up directly instead of through node objects:
// the same result, without an object per attribute read.
QString TXMLNode::AttrText(const char *name)
{
    CheckElement("AttributeNodes");
    const QByteArray qname = QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
    if (xmlAttr *attr = findAttribute(FNode, qname))
        return contentOf(reinterpret_cast<xmlNode *>(attr));
    // Follows the same rule as the attribute list: a missing attribute is created empty or is an
    // error, so this getter can change the document.
    if (!(FDocument->Options() & doNodeAutoCreate))
        throw EXMLDocError(QStringLiteral("Node \"%1\" not found").arg(QString::fromUtf8(qname)));
    SetAttribute(QString::fromUtf8(qname), QString());
    return QString();
}

int TXMLNode::AttrInt(const char *name)
{
    const QString text = AttrText(name);
    // An empty or newly created attribute throws in both cases; doAttrNull merely decides whether
    // the error speaks of a Null or a text.
    return xmldom::varToInt(text.isEmpty() && (FDocument->Options() & doAttrNull) ? QVariant() : QVariant(text));
}

void TXMLNode::SetAttrText(const char *name, const QString &value)
{
    SetAttribute(QString::fromUtf8(name), value);
}

void TXMLNode::SetAttrInt(const char *name, int value)
{
    SetAttribute(QString::fromUtf8(name), QString::number(value));
}

// Finds the first child element with this tag in the element's own namespace. A missing one is
// appended under doNodeAutoCreate; otherwise the answer is null, which the caller must handle.
TXMLNode *TXMLNode::ChildElement(const char *tag)
{
    const char *ns = nsHref(FNode);
    for (xmlNode *child = FNode->children; child; child = child->next) {
        if (isElement(child) && std::strcmp(reinterpret_cast<const char *>(child->name), tag) == 0
            && std::strcmp(nsHref(child), ns) == 0)
            return FDocument->Wrap(child);
    }
    if (!(FDocument->Options() & doNodeAutoCreate))
        return nullptr;
    return InsertElement(QByteArray(tag), QByteArray(ns), false, -1);
}

// Null means that no registration fits and the child becomes a plain TXMLNode. When several fit,
// the first registered wins.
TXMLNodeClass TXMLNode::ChildClassFor(const xmlNode *child) const
{
    if (FChildClasses.empty())
        return nullptr;
    const char *childName = reinterpret_cast<const char *>(child->name);
    const char *childNs = nsHref(child);
    const char *ownNs = nsHref(FNode);
    for (const ChildClass &entry : FChildClasses) {
        if (entry.tag != childName)
            continue;
        if (entry.ns.isEmpty() ? std::strcmp(ownNs, childNs) == 0 : entry.ns == childNs)
            return entry.nodeClass;
    }
    return nullptr;
}

// Creates, links and wraps a child element. INDEX counts all child nodes, text and comments
// included; with three children, -1 and 3 append, and 0 to 2 insert before that child.
TXMLNode *TXMLNode::InsertElement(const QByteArray &qualifiedName, const QByteArray &namespaceURI,
                                  bool inheritNamespace, int index)
{
    CheckElement("AddChild");
    checkName(qualifiedName, true);
    int count = 0;
    for (xmlNode *child = FNode->children; child; child = child->next)
        ++count;
    if (index < -1 || index > count)
        indexError(index);

    const int colon = qualifiedName.indexOf(':');
    const QByteArray prefix = colon < 0 ? QByteArray() : qualifiedName.left(colon);
    const QByteArray local = colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
    // A prefixed name does not inherit the parent's URI; its namespace comes from looking up the
    // prefix.
    QByteArray uri = namespaceURI;
    if (inheritNamespace && colon < 0)
        uri = nsHref(FNode);

    // Until it is linked below, the element belongs to nobody, so an exit before that has to free
    // it.
    xmlNode *element = xmlNewDocNode(FNode->doc, nullptr, toXml(local), nullptr);
    if (!element)
        throw EXMLDocError(QStringLiteral("Cannot create element \"%1\"").arg(QString::fromUtf8(qualifiedName)));
    xmlNs *ns = nullptr;
    if (!prefix.isEmpty()) {
        ns = xmlSearchNs(FNode->doc, FNode, toXml(prefix));
        // The prefix is in scope but stands for another URI, so it is declared anew on the
        // element, which hides the outer meaning there.
        if (ns && !uri.isEmpty() && uri != reinterpret_cast<const char *>(ns->href))
            ns = nullptr;
        if (!ns) {
            if (uri.isEmpty()) {
                xmlFreeNode(element);
                throw EXMLDocError(QStringLiteral("Namespace prefix of \"%1\" is not declared")
                                       .arg(QString::fromUtf8(qualifiedName)));
            }
            ns = xmlNewNs(element, toXml(uri), toXml(prefix));
        }
    } else if (!uri.isEmpty()) {
        // The parent's own namespace keeps its prefix and needs no new declaration.
        if (FNode->ns && uri == nsHref(FNode))
            ns = FNode->ns;
        else
            ns = xmlSearchNsByHref(FNode->doc, FNode, toXml(uri));
        // The URI is not in scope yet and becomes the default namespace of the new element.
        if (!ns)
            ns = xmlNewNs(element, toXml(uri), nullptr);
    } else {
        // No namespace below a default one has to say so, or it would be read back
        // in the parent's namespace.
        xmlNs *inherited = xmlSearchNs(FNode->doc, FNode, nullptr);
        if (inherited && inherited->href && inherited->href[0])
            xmlNewNs(element, reinterpret_cast<const xmlChar *>(""), nullptr);
    }
    xmlSetNs(element, ns);

    if (index == -1 || index == count) {
        xmlAddChild(FNode, element);
    } else {
        xmlNode *before = FNode->children;
        // INDEX is below the child count here, so the walk stops on an existing node.
        for (int i = 0; i < index; ++i)
            before = before->next;
        xmlAddPrevSibling(before, element);
    }
    FDocument->Touch();
    // Wrapped after linking, because the parent's object decides the class of the new one.
    return FDocument->Wrap(element);
}

// ---------------------------------------------------------------------------------
// TXMLNodeCollection

QString TXMLNodeCollection::ItemNS() const
{
    // The flag keeps "not set" apart from "set to empty": the first follows the element's
    // namespace, the second means items without one.
    return FItemNSSet ? QString::fromUtf8(FItemNS) : NamespaceURI();
}

void TXMLNodeCollection::SetItemNS(const QString &namespaceURI)
{
    FItemNS = namespaceURI.toUtf8();
    FItemNSSet = true;
    // The document itself has not changed, so the stored stamp is reset to make Items collect
    // again.
    FItemsStamp = ~quint64(0);
}

void TXMLNodeCollection::AfterConstruction()
{
    // Items live in the element's own namespace unless someone said otherwise.
    TXMLNode::AfterConstruction();
}

// Collects the child elements with the item tag and namespace, and keeps them until the document's
// stamp changes. Tree nodes are stored rather than objects, so the list stays usable after
// ForgetObjects.
const std::vector<xmlNode *> &TXMLNodeCollection::Items()
{
    if (FItemTag.isEmpty())
        throw EXMLDocError(QStringLiteral("ItemTag property is not initialized"));
    const quint64 stamp = FDocument->Stamp();
    if (stamp == FItemsStamp)
        return FItems;
    FItems.clear();
    const char *ns = FItemNSSet ? FItemNS.constData() : nsHref(FNode);
    for (xmlNode *child = FNode->children; child; child = child->next) {
        if (!isElement(child) || FItemTag != reinterpret_cast<const char *>(child->name)
            || std::strcmp(nsHref(child), ns) != 0)
            continue;
        // The child's object has to exist for this test, since its class decides whether it
        // supports the interface.
        if (FItemInterface && !FItemInterface->supports(FDocument->Wrap(child)))
            continue;
        FItems.push_back(child);
    }
    FItemsStamp = stamp;
    return FItems;
}

int TXMLNodeCollection::Get_Count()
{
    return int(Items().size());
}

TXMLNode *TXMLNodeCollection::ItemAt(int index)
{
    const auto &items = Items();
    if (index < 0 || index >= int(items.size()))
        indexError(index);
    return FDocument->Wrap(items[size_t(index)]);
}

IXMLNodePtr TXMLNodeCollection::Get_Node(int index)
{
    return Ref(ItemAt(index));
}

void TXMLNodeCollection::Clear()
{
    // Just the items go; comments and elements with other tags stay. The count is taken afresh
    // after each deletion.
    while (Get_Count() > 0)
        Delete(0);
}

void TXMLNodeCollection::Delete(int index)
{
    FDocument->Detach(ItemAt(index)->FNode);
}

// Returns the index the item had, or -1 when NODE is null or not an item of this collection, in
// which case nothing is removed.
int TXMLNodeCollection::Remove(const IXMLNodePtr &node)
{
    auto *object = dynamic_cast<TXMLNode *>(node.get());
    if (!object)
        return -1;
    const auto &items = Items();
    const auto it = std::find(items.begin(), items.end(), object->FNode);
    if (it == items.end())
        return -1;
    const int index = int(it - items.begin());
    Delete(index);
    return index;
}

TXMLNode *TXMLNodeCollection::AddItem(int index)
{
    if (FItemTag.isEmpty())
        throw EXMLDocError(QStringLiteral("ItemTag property is not initialized"));
    // The same namespace that Items filters by, so the new element's namespace matches on the next
    // collection.
    const QByteArray ns = FItemNSSet ? FItemNS : QByteArray(nsHref(FNode));
    return InsertElement(FItemTag, ns, false, index);
}

TXMLNode *TXMLNodeCollection::AddTextItem(int index, const QString &value)
{
    TXMLNode *item = AddItem(index);
    item->SetNodeValue(value);
    return item;
}

QString TXMLNodeCollection::ItemText(int index)
{
    return ItemAt(index)->Text();
}

// Unlike ItemText, goes through NodeValue: with doAttrNull an empty item is null and raises the
// cast error instead of giving an empty text.
QString TXMLNodeCollection::ItemValueText(int index)
{
    return xmldom::varToOleStr(ItemAt(index)->NodeValue());
}

// ---------------------------------------------------------------------------------
// TXMLDocument

TXMLDocument::TXMLDocument(Token)
{
    xmlInitParser();
}

TXMLDocument::~TXMLDocument()
{
    // Objects first: they only point into the trees, which go after them.
    FObjects.clear();
    // Detached nodes go before the documents, because their names may lie in the dictionary of the
    // document they came from.
    for (xmlNode *node : FDetached)
        xmlFreeNode(node);
    if (FDoc)
        xmlFreeDoc(FDoc);
    for (xmlDoc *doc : FRetired)
        xmlFreeDoc(doc);
}

std::shared_ptr<TXMLDocument> TXMLDocument::Create()
{
    return std::make_shared<TXMLDocument>(Token{});
}

void TXMLDocument::Replace(xmlDoc *doc)
{
    if (FDoc) {
        // Without node objects nothing outside points into the old tree and it can go at once.
        // Otherwise it is kept until the destructor, so that nodes still held remain valid.
        if (FObjects.empty())
            xmlFreeDoc(FDoc);
        else
            FRetired.push_back(FDoc);
    }
    FDoc = doc;
    Touch();
}

void TXMLDocument::SetActive(bool active)
{
    // Activating an active document keeps its content. Deactivating drops the tree without saving
    // it.
    if (active && !FDoc)
        Replace(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    else if (!active && FDoc)
        Replace(nullptr);
}

void TXMLDocument::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll returns whatever it got before a failure, so the error state must be checked or a
    // partial file would be parsed.
    if (file.error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromXML(data);
    // Set last, because LoadFromXML clears the name. After a failed parse the earlier document and
    // name both remain.
    FFileName = fileName;
}

void TXMLDocument::LoadFromXML(const QByteArray &xml)
{
    ParseErrors errors;
    xmlParserCtxt *context = xmlNewParserCtxt();
    if (!context)
        throw EDOMParseError(QStringLiteral("Out of memory"));
    // The handler is not tied to this context and points at a local variable, so it must be
    // removed again before the function is left.
    xmlSetStructuredErrorFunc(&errors, &ParseErrors::collect);
    // A source file names no outside resources we would fetch: external entities stay
    // unread, whatever the document declares.
    context->sax->resolveEntity = [](void *, const xmlChar *, const xmlChar *) -> xmlParserInputPtr {
        return nullptr;
    };
    // Whitespace between elements is layout, not content; no network, no entity
    // substitution, so a hostile document cannot reach out or blow up.
    const int options = XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The parser takes its length as an int. Larger input is not handed over and ends in the
    // general "not well-formed" error.
    xmlDoc *doc = xml.size() > INT_MAX ? nullptr
                                       : xmlCtxtReadMemory(context, xml.constData(), int(xml.size()), nullptr,
                                                           nullptr, options);
    // This flag and the last error live in the context, so both are read before it is freed.
    const bool wellFormed = context->wellFormed;
    if (errors.first.isEmpty() && context->lastError.message)
        errors.first = QString::fromUtf8(context->lastError.message).trimmed();
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(context);
    if (!doc || !wellFormed) {
        if (doc)
            xmlFreeDoc(doc);
        throw EDOMParseError(errors.first.isEmpty() ? QStringLiteral("The document is not well-formed XML")
                                                    : errors.first);
    }
    // The current document is replaced only now, so a failed load leaves it untouched.
    Replace(doc);
    FFileName.clear();
}

QByteArray TXMLDocument::Serialize(const char *encoding, bool indent)
{
    if (!FDoc)
        throw EXMLDocError(QStringLiteral("No active document"));
    xmlBuffer *buffer = xmlBufferCreate();
    int options = XML_SAVE_AS_XML;
    // Indentation relies on the loader having dropped blank text nodes; libxml2 does not indent
    // content mixed with text.
    if (indent)
        options |= XML_SAVE_FORMAT;
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer, encoding, options);
    if (!save) {
        xmlBufferFree(buffer);
        throw EXMLDocError(QStringLiteral("Cannot write the document in encoding %1").arg(QLatin1String(encoding)));
    }
    const long written = xmlSaveDoc(save, FDoc);
    // Closing flushes the remaining output, so the buffer is read afterwards.
    const int closed = xmlSaveClose(save);
    // The length is passed along because encodings such as UTF-16 put zero bytes into the output.
    QByteArray result(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    // Tested after the buffer is freed, so that the exception does not leak it.
    if (written < 0 || closed < 0)
        throw EXMLDocError(QStringLiteral("Cannot write the document"));
    return result;
}

void TXMLDocument::SaveToFile(const QString &fileName)
{
    const char *encoding = FDoc && FDoc->encoding ? reinterpret_cast<const char *>(FDoc->encoding) : "UTF-8";
    // Produced before the target is opened, so a document that cannot be written leaves the old
    // file alone.
    const QByteArray data = Serialize(encoding, FOptions & doNodeAutoIndent);
    // Written beside the target and renamed, so a full disk never leaves half a file.
    QSaveFile file(fileName);
    const QString failure = file.open(QIODevice::WriteOnly) ? winapi::saveWhole(file, data) : file.errorString();
    if (!failure.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, failure));
    // The new name is taken over only once the save has succeeded.
    FFileName = fileName;
}

QByteArray TXMLDocument::SaveToXML()
{
    // Written as UTF-8 whatever encoding the document declares; XML decodes the result on that
    // assumption.
    return Serialize("UTF-8", FOptions & doNodeAutoIndent);
}

QString TXMLDocument::XML()
{
    return QString::fromUtf8(SaveToXML());
}

bool TXMLDocument::IsEmptyDoc() const
{
    return !FDoc || !xmlDocGetRootElement(FDoc);
}

IXMLNodePtr TXMLDocument::DocumentElement()
{
    if (!FDoc)
        throw EXMLDocError(QStringLiteral("No active document"));
    xmlNode *root = xmlDocGetRootElement(FDoc);
    // An active document without a root gives null, while a missing document throws.
    if (!root)
        return nullptr;
    // The pointer shares ownership of the document while pointing at the node, so a held node
    // keeps the whole document alive.
    return IXMLNodePtr(shared_from_this(), Wrap(root));
}

// Makes objects of NODECLASS stand for a root with this tag and namespace, and returns the root,
// creating it in an empty document. A root of another name is returned as it is, without the bound
// class.
IXMLNodePtr TXMLDocument::GetDocBinding(const QString &tagName, TXMLNodeClass nodeClass, const QString &namespaceURI)
{
    const QByteArray tag = tagName.toUtf8();
    const QByteArray ns = namespaceURI.toUtf8();
    checkName(tag, false);
    auto same = [&](const Binding &b) { return b.tag == tag && b.ns == ns; };
    // Binding the same tag and namespace again replaces the earlier class.
    FBindings.erase(std::remove_if(FBindings.begin(), FBindings.end(), same), FBindings.end());
    FBindings.push_back({tag, ns, nodeClass});
    SetActive(true);

    xmlNode *root = xmlDocGetRootElement(FDoc);
    if (!root) {
        root = xmlNewDocNode(FDoc, nullptr, toXml(tag), nullptr);
        if (!ns.isEmpty())
            xmlSetNs(root, xmlNewNs(root, toXml(ns), nullptr));
        xmlDocSetRootElement(FDoc, root);
        Touch();
    } else if (root->_private && tag == reinterpret_cast<const char *>(root->name) && ns == nsHref(root)
               && std::strcmp(static_cast<TXMLNode *>(root->_private)->ClassName(), "TXMLNode") == 0) {
        // The tree was read before the binding, so its objects were made without the
        // bound class's registrations: forget them all, and the element and everything
        // below it come out as the binding says. Earlier objects stay valid for whoever
        // still holds them.
        ForgetObjects(root);
    }
    return IXMLNodePtr(shared_from_this(), Wrap(root));
}

// Cuts the link from each node below TOP to its object, so that Wrap makes new ones. The old
// objects stay in FObjects and still know their nodes.
void TXMLDocument::ForgetObjects(xmlNode *top)
{
    for (xmlNode *node = top; node;) {
        node->_private = nullptr;
        if (node->type == XML_ELEMENT_NODE) {
            // Attributes are not among an element's children, so they and their value nodes are
            // cleared separately.
            for (xmlAttr *attr = node->properties; attr; attr = attr->next) {
                attr->_private = nullptr;
                for (xmlNode *part = attr->children; part; part = part->next)
                    part->_private = nullptr;
            }
        }
        // Descends into elements alone: what hangs below an entity reference belongs to the
        // entity's declaration.
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // Climbs until a node has a next sibling or TOP is reached. For a root with children a and
        // c, and b inside a, the order is root, a, b, c, and then it stops.
        while (node != top && !node->next)
            node = node->parent;
        node = node == top ? nullptr : node->next;
    }
    Touch();
}

TXMLNode *TXMLDocument::CreateObject(xmlNode *node)
{
    TXMLNodeClass nodeClass = nullptr;
    if (node->type == XML_ELEMENT_NODE) {
        xmlNode *parent = node->parent;
        // The document element takes its class from the bindings; other elements ask the parent's
        // object, and without a match they become a plain TXMLNode.
        if (parent && parent->type == XML_DOCUMENT_NODE) {
            for (const Binding &binding : FBindings) {
                if (binding.tag == reinterpret_cast<const char *>(node->name) && binding.ns == nsHref(node))
                    nodeClass = binding.nodeClass;
            }
        } else if (parent && parent->type == XML_ELEMENT_NODE && parent->_private) {
            nodeClass = static_cast<TXMLNode *>(parent->_private)->ChildClassFor(node);
        }
    }
    std::unique_ptr<TXMLNode> object(nodeClass ? nodeClass() : new TXMLNode);
    TXMLNode *raw = object.get();
    raw->FNode = node;
    raw->FDocument = this;
    // Linked before AfterConstruction runs, so that wrapping this node from there finds this
    // object instead of making a second one.
    node->_private = raw;
    FObjects.push_back(std::move(object));
    raw->AfterConstruction();
    return raw;
}

TXMLNode *TXMLDocument::Wrap(xmlNode *node)
{
    if (!node)
        return nullptr;
    // While the link stands, a tree node keeps a single object, so repeated lookups give the same
    // one.
    if (node->_private)
        return static_cast<TXMLNode *>(node->_private);
    // The parent's object decides the class, so ancestors come first; walked without
    // recursion so that deep documents cannot exhaust the stack.
    std::vector<xmlNode *> pending;
    // For c inside b inside a, none of them wrapped, this gathers c, b, a; the loop below creates
    // a first and ends with c. The document node gathers nothing and gives null.
    for (xmlNode *n = node; n && !n->_private && n->type != XML_DOCUMENT_NODE; n = n->parent)
        pending.push_back(n);
    TXMLNode *object = nullptr;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        object = CreateObject(*it);
    return object;
}

void TXMLDocument::Detach(xmlNode *node)
{
    xmlUnlinkNode(node);
    // Kept for the destructor to free, so the node's object and interfaces to it stay valid after
    // removal.
    FDetached.push_back(node);
    Touch();
}

IXMLDocumentPtr NewXMLDocument()
{
    return TXMLDocument::Create();
}

IXMLDocumentPtr LoadXMLDocument(const QString &fileName)
{
    auto document = TXMLDocument::Create();
    document->LoadFromFile(fileName);
    return document;
}
