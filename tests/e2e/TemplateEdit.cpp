/*
 * Builds the production source in memory and writes it out once. The template is parsed into one
 * libxml tree, and small helpers find elements by name and attribute, change attributes and append
 * children. The steps run in order: version first, then the main component's files, then the
 * uninstall entries. The save comes last, so an earlier error returns before the production path
 * is touched.
 */
#include "TemplateEdit.h"

#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace e2e {

namespace {

const xmlChar *x(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

bool isElement(const xmlNode *node, const char *name)
{
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

QString attr(const xmlNode *node, const char *name)
{
    // libxml hands back an allocated copy, so the text is converted before the copy is freed. A
    // missing attribute gives a null QString, which compares equal to an empty one.
    xmlChar *value = xmlGetProp(node, x(name));
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

void setAttr(xmlNode *node, const char *name, const QString &value)
{
    // Replaces an existing attribute or adds a new one. The value goes in as plain text, so quotes
    // and ampersands are escaped when the tree is saved.
    xmlSetProp(node, x(name), x(value.toUtf8().constData()));
}

xmlNode *child(xmlNode *parent, const char *name, const char *attrName = nullptr, const QString &attrValue = {})
{
    // A null parent gives nullptr, so the root element of an empty document can be passed in
    // unchecked.
    for (xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (isElement(c, name) && (!attrName || attr(c, attrName) == attrValue))
            return c;
    return nullptr;
}

// Nested directories are searched before their parent, earlier subtrees before later ones.
xmlNode *findInstallDir(xmlNode *parent)
{
    // Only Directory elements are descended into.
    for (xmlNode *dir = parent->children; dir; dir = dir->next) {
        if (!isElement(dir, "Directory"))
            continue;
        if (xmlNode *nested = findInstallDir(dir))
            return nested;
        if (attr(dir, "Id") == QLatin1String("INSTALLDIR"))
            return dir;
    }
    return nullptr;
}

xmlNode *addChild(xmlNode *parent, const char *name, std::initializer_list<std::pair<const char *, QString>> attrs)
{
    // The new element goes in the parent's namespace, behind its existing children.
    xmlNode *node = xmlNewChild(parent, parent->ns, x(name), nullptr);
    for (const auto &[key, value] : attrs)
        setAttr(node, key, value);
    return node;
}

// Frees the whole tree on every return path. The node pointers taken from it point into the tree
// and end with it.
struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

} // namespace

QString writeProductionSource(const QString &templatePath, const QString &productionPath, const BuildInputs &in)
{
    // Blank text nodes are dropped so that the formatted save can indent the tree afresh, appended
    // elements included.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadFile(QFileInfo(templatePath).absoluteFilePath().toUtf8().constData(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    if (!doc)
        return QStringLiteral("cannot read the template");
    xmlNode *product = child(xmlDocGetRootElement(doc.get()), "Product");
    if (!product)
        return QStringLiteral("no Product");

    setAttr(product, "Version", in.version);
    // The upgrade entry is the one whose Id equals the product's own UpgradeCode. Its upper bound
    // follows the new version; if either element is absent, the step is passed over without an
    // error.
    if (xmlNode *upgrade = child(product, "Upgrade", "Id", attr(product, "UpgradeCode")))
        if (xmlNode *older = child(upgrade, "UpgradeVersion", "Property", QStringLiteral("OLDERVERSIONBEINGUPGRADED")))
            setAttr(older, "Maximum", in.version);

    xmlNode *installDir = findInstallDir(product);
    if (!installDir)
        return QStringLiteral("no INSTALLDIR");
    const bool extras = !in.taskSettings.isEmpty() || !in.brandFile.isEmpty();
    const QString taskName = QFileInfo(in.taskSettings).fileName();
    const QString brandName = QFileInfo(in.brandFile).fileName();
    bool mainDone = false;
    bool removeDone = false;
    // Stops early once both components are edited. Without extras removeDone stays false, and the
    // walk runs to the last child.
    for (xmlNode *comp = installDir->children; comp && !(mainDone && removeDone); comp = comp->next) {
        if (!isElement(comp, "Component"))
            continue;
        if (attr(comp, "Id") == QLatin1String("MainFiles")) {
            // Files are matched by Id and only Source changes, so the names they are installed
            // under stay as the template has them.
            for (xmlNode *file = comp->children; file; file = file->next) {
                const QString id = attr(file, "Id");
                if (!isElement(file, "File"))
                    continue;
                if (id == QLatin1String("QVZInst.exe"))
                    setAttr(file, "Source", in.setupProgram);
                else if (id == QLatin1String("SConfig.ini"))
                    setAttr(file, "Source", in.setupConfig);
                else if (id == QLatin1String("InstHelp.exe"))
                    setAttr(file, "Source", in.helper);
            }
            // Added after the loop, so the walk above never meets the new elements.
            if (!in.taskSettings.isEmpty())
                addChild(comp, "File", {{"Id", "TLConfig.ini"}, {"Name", taskName}, {"DiskId", "1"}, {"Source", in.taskSettings}});
            if (!in.brandFile.isEmpty())
                addChild(comp, "File", {{"Id", "Brand.ini"}, {"Name", brandName}, {"DiskId", "1"}, {"Source", in.brandFile}});
            mainDone = true;
        } else if (extras && attr(comp, "Id") == QLatin1String("RemoveFiles")) {
            if (!in.taskSettings.isEmpty())
                addChild(comp, "RemoveFile", {{"Id", "TLConfig.ini"}, {"Name", taskName}, {"On", "uninstall"}});
            if (!in.brandFile.isEmpty())
                addChild(comp, "RemoveFile", {{"Id", "Brand.ini"}, {"Name", brandName}, {"On", "uninstall"}});
            removeDone = true;
        }
    }
    if (xmlSaveFormatFileEnc(productionPath.toUtf8().constData(), doc.get(), "UTF-8", 1) < 0)
        return QStringLiteral("cannot save the production source");
    return {};
}

} // namespace e2e
