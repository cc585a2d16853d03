// The WiX compiler stand-in: checks and preprocesses a WiX 3.x source and writes
// the object file that light.exe links (format in WixToolCommon.h).
//
//     candle.exe -nologo "<source.wxs>" -out "<object>"
//
// A source it cannot compile gives messages on standard error, a non-zero exit code
// and no object file (an object left by an earlier run is removed, see runTool).
#include "WixToolCommon.h"


#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using namespace wixtool;

namespace {

// The elements the package can be built from: what wixl compiles, plus RemoveFile,
// which light.exe writes itself. Anything else would make wixl stop without a
// useful message, so it is refused here with one.
constexpr std::string_view kSupportedElements[] = {
    "AdminExecuteSequence", "AdminUISequence", "AdvertiseExecuteSequence", "Binary",
    "Component", "ComponentGroup", "ComponentGroupRef", "ComponentRef", "Condition",
    "CreateFolder", "CustomAction", "Directory", "DirectoryRef", "Extension", "Feature",
    "File", "Fragment", "Icon", "InstallExecuteSequence", "InstallUISequence", "MIME",
    "MajorUpgrade", "Media", "MediaTemplate", "Package", "Product", "ProgId", "Property",
    "RegistryKey", "RegistrySearch", "RegistryValue", "RemoveFile", "RemoveFolder",
    "ServiceArgument", "ServiceControl", "ServiceDependency", "ServiceInstall", "Shortcut",
    "Upgrade", "UpgradeVersion", "Verb", "Wix",
};

// Children of these are actions, named by the action; wixl judges the names.
constexpr std::string_view kSequenceElements[] = {
    "AdminExecuteSequence", "AdminUISequence", "AdvertiseExecuteSequence",
    "InstallExecuteSequence", "InstallUISequence",
};

template <size_t N>
bool contains(const std::string_view (&table)[N], const xmlChar *name)
{
    const std::string_view text = reinterpret_cast<const char *>(name);
    return std::find(std::begin(table), std::end(table), text) != std::end(table);
}

bool checkElements(xmlNode *root, const Reporter &reporter)
{
    if (!isWixElement(root, "Wix")) {
        reporter.error(std::string("the root element must be 'Wix' in namespace '") + kWixNamespace + "'");
        return false;
    }
    bool ok = true;
    for (xmlNode *node : elementsOf(root)) {
        const bool isAction = node->parent && node->parent->type == XML_ELEMENT_NODE
                              && contains(kSequenceElements, node->parent->name);
        if (!isWixElement(node)) {
            reporter.error("element '" + elementPath(node) + "' is outside the WiX namespace; extensions are not supported");
            ok = false;
        } else if (!isAction && !contains(kSupportedElements, node->name)) {
            reporter.error("element '" + elementPath(node) + "' is not supported by this compiler");
            ok = false;
        }
    }
    return ok;
}

// Payload paths are made absolute against the source's folder, the way the
// source's author sees them; a File without Source takes its Name there.
void resolvePayloadPaths(xmlNode *root, const fs::path &sourceDir)
{
    for (xmlNode *node : elementsOf(root)) {
        for (const PayloadAttribute &payload : kPayloadAttributes) {
            if (!isWixElement(node, payload.element))
                continue;
            std::optional<std::string> value = attribute(node, payload.attribute);
            if (!value && std::strcmp(payload.element, "File") == 0)
                value = attribute(node, "Name");
            if (!value || value->empty())
                continue;
            fs::path path = *value;
            if (path.is_relative())
                path = sourceDir / path;
            setAttribute(node, payload.attribute, path.lexically_normal().string());
        }
    }
}

// wixl would name the private copy it preprocesses (and give the file's name for its
// folder), so the source's own path and folder are put in before it runs.
void fillSourcePathVariables(xmlNode *root, const fs::path &source)
{
    const std::pair<std::string, std::string> variables[] = {
        {"$(sys.SOURCEFILEPATH)", source.string()},
        {"$(sys.SOURCEFILEDIR)", (source.parent_path() / "").string()},
    };
    auto fill = [&](std::string text) {
        for (const auto &[name, value] : variables)
            for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
                text.replace(at, name.size(), value);
        return text;
    };
    for (xmlNode *node = root->doc->children; node; node = node->next)
        if (node->type == XML_PI_NODE && node->content)
            xmlNodeSetContent(node, reinterpret_cast<const xmlChar *>(
                                        fill(reinterpret_cast<const char *>(node->content)).c_str()));
    for (xmlNode *node : elementsOf(root)) {
        for (xmlAttr *a = node->properties; a; a = a->next) {
            const char *name = reinterpret_cast<const char *>(a->name);
            const std::optional<std::string> value = attribute(node, name);
            if (value && value->find("$(sys.SOURCEFILE") != std::string::npos)
                setAttribute(node, name, fill(*value));
        }
        for (xmlNode *c = node->children; c; c = c->next) {
            if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE || c->type == XML_PI_NODE)
                && c->content && std::strstr(reinterpret_cast<const char *>(c->content), "$(sys.SOURCEFILE")) {
                const std::string filled = fill(reinterpret_cast<const char *>(c->content));
                xmlNodeSetContentLen(c, reinterpret_cast<const xmlChar *>(filled.data()), int(filled.size()));
            }
        }
    }
}

int compile(const Arguments &args, const Reporter &reporter)
{
    // Well-formedness first, against the file as written, so messages carry its lines.
    int code = kExitOk;
    XmlDocPtr source = readInput(args, "source file", reporter, code);
    if (!source)
        return code;
    // wixl preprocesses a shielded copy (see shieldDollars); includes are still
    // found beside the source.
    fillSourcePathVariables(xmlDocGetRootElement(source.get()), args.input);
    shieldFromPreprocessor(xmlDocGetRootElement(source.get()));
    ScratchDir scratch;
    std::string error;
    if (!scratch.create(error)) {
        reporter.error(error);
        return kExitIoFailed;
    }
    const fs::path copy = scratch.path() / args.input.filename();
    if (xmlSaveFileEnc(copy.c_str(), source.get(), "UTF-8") < 0) {
        reporter.error("cannot write into the temporary folder '" + scratch.path().string() + "'");
        return kExitIoFailed;
    }
    source.reset();

    const ProcessResult pre = runCaptured({"wixl", "-E", "-I", args.input.parent_path().string(), copy.string()});
    if (!pre.started) {
        reporter.error("wixl " + pre.describe());
        return kExitWixlFailed;
    }
    if (pre.signal != 0 || pre.exitCode != 0 || !pre.err.empty()) {
        reporter.error("preprocessing failed: wixl " + pre.describe());
        std::string messages = pre.err;
        for (size_t at = 0; (at = messages.find(copy.string(), at)) != std::string::npos;
             at += args.input.string().size())
            messages.replace(at, copy.string().size(), args.input.string());
        reporter.relay("wixl", messages);
        return kExitBuildFailed;
    }

    XmlParseResult preprocessed = parseXmlMemory(pre.out, args.input.string() + " (preprocessed)");
    if (!preprocessed.doc) {
        for (const std::string &e : preprocessed.errors)
            reporter.error(e);
        return kExitBuildFailed;
    }
    xmlNode *root = xmlDocGetRootElement(preprocessed.doc.get());
    if (!checkElements(root, reporter))
        return kExitBuildFailed;

    resolvePayloadPaths(root, args.input.parent_path());
    xmlNode *marker = xmlNewDocPI(preprocessed.doc.get(), reinterpret_cast<const xmlChar *>(kObjectMarker),
                                  reinterpret_cast<const xmlChar *>(kObjectMarkerContent));
    xmlAddPrevSibling(root, marker);

    if (!saveXmlAtomically(preprocessed.doc.get(), args.output, error)) {
        reporter.error(error);
        return kExitIoFailed;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    return runTool("candle.exe", argc, argv, compile);
}
