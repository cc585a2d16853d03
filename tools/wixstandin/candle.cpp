// The WiX compiler stand-in: checks and preprocesses a WiX 3.x source and writes
// the object file that light.exe links (format in WixToolCommon.h).
//
//     candle.exe -nologo "<source.wxs>" -out "<object>"
//
// A source it cannot compile gives messages on standard error, a non-zero exit code
// and no object file (an object left by an earlier run is removed, see runTool).
#include "WixToolCommon.h"

#include "StopSignals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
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

// What wixl's preprocessor must not see, as WiX reads it: a literal '$' (written "$$",
// or '$' before anything but '(') and the variables of the source's own path and
// folder (wixl would name the private copy it reads, and give the file's name for its
// folder). Each stands as a marker of letters and digits, which wixl copies as it is,
// and is put in after preprocessing, so that nothing put in is read as a variable:
// a folder whose path holds "$(" builds.
class Placeholders {
public:
    explicit Placeholders(const fs::path &source)
        : m_stem("dispersa" + nonce()),
          m_variables{{"$(sys.SOURCEFILEPATH)", source.string()},
                      {"$(sys.SOURCEFILEDIR)", (source.parent_path() / "").string()}}
    {
    }

    // Attribute values and texts of elements.
    std::string protect(const std::string &text) const
    {
        std::string out;
        for (size_t i = 0; i < text.size();) {
            if (text[i] != '$') {
                out += text[i++];
            } else if (text.compare(i, 2, "$$") == 0) {
                out += marker(0);
                i += 2;
            } else if (text.compare(i, 2, "$(") != 0) {
                out += marker(0);
                ++i;
            } else if (const size_t v = variableAt(text, i)) {
                out += marker(v);
                i += m_variables[v - 1].first.size();
            } else {
                out += '$';  // a variable for wixl
                ++i;
            }
        }
        return out;
    }

    // Preprocessor instructions keep their '$' for wixl; a <?define?> may still
    // hold a path variable, which then comes out with the variable it defines.
    std::string protectInstruction(const std::string &text) const
    {
        std::string out;
        for (size_t i = 0; i < text.size();) {
            if (const size_t v = variableAt(text, i)) {
                out += marker(v);
                i += m_variables[v - 1].first.size();
            } else {
                out += text[i++];
            }
        }
        return out;
    }

    std::string fill(std::string text) const
    {
        if (text.find(m_stem) == std::string::npos)
            return text;
        for (size_t v = 0; v <= m_variables.size(); ++v) {
            const std::string name = marker(v);
            const std::string value = v == 0 ? "$" : m_variables[v - 1].second;
            for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
                text.replace(at, name.size(), value);
        }
        return text;
    }

private:
    static std::string nonce()
    {
        std::random_device random;
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", unsigned(random()), unsigned(random()));
        return text;
    }

    // "<stem>x<n>x": no marker is the start of another.
    std::string marker(size_t index) const { return m_stem + "x" + std::to_string(index) + "x"; }

    // 1 + the index of the variable whose reference starts at AT, 0 for none.
    size_t variableAt(const std::string &text, size_t at) const
    {
        for (size_t v = 0; v < m_variables.size(); ++v)
            if (text.compare(at, m_variables[v].first.size(), m_variables[v].first) == 0)
                return v + 1;
        return 0;
    }

    std::string m_stem;
    std::vector<std::pair<std::string, std::string>> m_variables;  // reference, value
};

void protectFromPreprocessor(xmlDoc *doc, const Placeholders &placeholders)
{
    auto protectInstructions = [&](xmlNode *first) {
        for (xmlNode *node = first; node; node = node->next)
            if (node->type == XML_PI_NODE && node->content)
                xmlNodeSetContent(node, reinterpret_cast<const xmlChar *>(
                    placeholders.protectInstruction(reinterpret_cast<const char *>(node->content)).c_str()));
    };
    xmlNode *root = xmlDocGetRootElement(doc);
    protectInstructions(doc->children);
    for (xmlNode *node : elementsOf(root))
        protectInstructions(node->children);
    editTexts(root, [&](const std::string &text) { return placeholders.protect(text); });
}

// wixl cannot convert an include folder whose path holds letters beyond ASCII, so it
// gets a link in the scratch folder that names the source's folder in ASCII.
fs::path includeFolder(const fs::path &input, const ScratchDir &scratch)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(input, ec).parent_path();
    const std::string text = folder.string();
    const bool ascii = std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
    if (ec || ascii)
        return input.parent_path();
    const fs::path link = scratch.path() / "source-folder";
    fs::create_directory_symlink(folder, link, ec);
    return ec ? input.parent_path() : link;
}

int compile(const Arguments &args, const Reporter &reporter)
{
    // Well-formedness first, against the file as written, so messages carry its lines.
    int code = kExitOk;
    XmlDocPtr source = readInput(args, "source file", reporter, code);
    if (!source)
        return code;
    // wixl preprocesses a protected copy; includes are still found beside the source.
    const Placeholders placeholders(args.input);
    protectFromPreprocessor(source.get(), placeholders);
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

    const ProcessResult pre = runCaptured({"wixl", "-E", "-I", includeFolder(args.input, scratch).string(), copy.string()});
    if (pre.stopped)
        return kExitStopped;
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
    editTexts(root, [&](const std::string &text) { return placeholders.fill(text); });
    if (!checkElements(root, reporter))
        return kExitBuildFailed;

    resolvePayloadPaths(root, args.input.parent_path());
    xmlNode *marker = xmlNewDocPI(preprocessed.doc.get(), reinterpret_cast<const xmlChar *>(kObjectMarker),
                                  reinterpret_cast<const xmlChar *>(kObjectMarkerContent));
    xmlAddPrevSibling(root, marker);

    if (stopSignal() != 0)
        return kExitStopped;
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
