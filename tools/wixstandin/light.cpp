// The WiX linker stand-in: builds the Windows Installer package from candle.exe's
// object file with wixl, then writes with libmsi what wixl cannot express.
//
//     light.exe -nologo "<object>" -out "<package.msi>"
//
// wixl only takes payload files by a path relative to the source it compiles, so
// the package is built from a copy of the object in a private folder whose payload
// entries are links to the real files. wixl writes the package through a scratch
// file of its own beside it, so it writes into a second private folder, a hidden one
// in the package's folder: whatever wixl or libmsi leave there goes with that folder
// on every exit, a stop included, and the finished package is renamed out of it (the
// same file system) at the end. A failed run leaves no package: it removes the one an
// earlier run left under the same name, though not one that another build renamed
// there while this run went on (see runTool).
// Any output of wixl counts as failure, as its warnings mean a package that differs
// from the source. wixl preprocesses whatever it builds, but the object was
// preprocessed by candle.exe already: every '$' in it reaches wixl as a variable that
// holds a '$' (wixl puts in a variable's value as it is), so each text comes out as
// the object has it.
#include "WixToolCommon.h"

#include "StopSignals.h"

// Before any Qt header: glib names struct members "signals", which Qt defines as a keyword.
#include <libmsi.h>

#include "VersionResource.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace wixtool;

namespace {

constexpr const char *kDollarVariable = "DispersaDollar";

void passLiterally(xmlNode *root)
{
    const std::string dollar = std::string("$(var.") + kDollarVariable + ")";
    editTexts(root, [&](const std::string &text) {
        std::string out;
        for (const char c : text) {
            if (c == '$')
                out += dollar;
            else
                out += c;
        }
        return out;
    });
}

// candle.exe leaves no preprocessor instruction in an object; one there would be
// run a second time, so the object is refused.
bool holdsInstructions(xmlDoc *object, const Reporter &reporter)
{
    std::vector<xmlNode *> levels{object->children};
    for (xmlNode *element : elementsOf(xmlDocGetRootElement(object)))
        levels.push_back(element->children);
    for (xmlNode *first : levels)
        for (xmlNode *node = first; node; node = node->next)
            if (node->type == XML_PI_NODE) {
                reporter.error(std::string("the object holds the processing instruction '")
                               + reinterpret_cast<const char *>(node->name) + "', which candle.exe never leaves");
                return true;
            }
    return false;
}

struct RemoveFileRow {
    std::string fileKey;
    std::string component;
    std::string fileName;
    std::string dirProperty;
    int installMode = 0;
};

std::string componentDirectory(const xmlNode *component)
{
    if (auto dir = attribute(component, "Directory"))
        return *dir;
    const xmlNode *parent = component->parent;
    if (isWixElement(parent, "Directory") || isWixElement(parent, "DirectoryRef"))
        return attribute(parent, "Id").value_or("");
    if (isWixElement(parent, "ComponentGroup"))
        return attribute(parent, "Directory").value_or("");
    return {};
}

// Takes the RemoveFile elements out of the document (wixl refuses them) and answers
// the rows they stand for.
bool extractRemoveFiles(xmlNode *root, std::vector<RemoveFileRow> &rows, const Reporter &reporter)
{
    bool ok = true;
    std::vector<xmlNode *> found;
    for (xmlNode *node : elementsOf(root)) {
        if (!isWixElement(node, "RemoveFile"))
            continue;
        found.push_back(node);
        const std::string where = elementPath(node);
        const xmlNode *component = node->parent;
        if (!isWixElement(component, "Component")) {
            reporter.error("'" + where + "' must stand in a Component");
            ok = false;
            continue;
        }
        RemoveFileRow row;
        row.fileKey = attribute(node, "Id").value_or("");
        row.component = attribute(component, "Id").value_or("");
        const std::string name = attribute(node, "Name").value_or("");
        const std::string shortName = attribute(node, "ShortName").value_or("");
        row.fileName = shortName.empty() ? name : shortName + "|" + name;
        const auto directory = attribute(node, "Directory");
        const auto property = attribute(node, "Property");
        row.dirProperty = directory ? *directory : property ? *property : componentDirectory(component);
        const std::string on = attribute(node, "On").value_or("");
        row.installMode = on == "install" ? 1 : on == "uninstall" ? 2 : on == "both" ? 3 : 0;

        if (row.fileKey.empty() || row.component.empty() || name.empty()) {
            reporter.error("'" + where + "' needs an Id and a Name in a Component with an Id");
            ok = false;
        } else if (directory && property) {
            reporter.error("'" + where + "' may name a Directory or a Property, not both");
            ok = false;
        } else if (row.dirProperty.empty()) {
            reporter.error("'" + where + "' has no folder: give it a Directory or a Property");
            ok = false;
        } else if (row.installMode == 0) {
            reporter.error("'" + where + "' needs On=\"install\", \"uninstall\" or \"both\"");
            ok = false;
        } else {
            rows.push_back(std::move(row));
        }
    }
    for (xmlNode *node : found) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
    return ok;
}

struct Payload {
    std::string element;
    std::string id;
    fs::path source;
};

// Points every payload entry at a link in the scratch folder, named by its position.
int linkPayloads(xmlNode *root, const fs::path &objectDir, const fs::path &scratch,
                 std::vector<Payload> &payloads, const Reporter &reporter)
{
    int code = kExitOk;
    for (xmlNode *node : elementsOf(root)) {
        for (const PayloadAttribute &kind : kPayloadAttributes) {
            if (!isWixElement(node, kind.element))
                continue;
            const std::string where = elementPath(node);
            const std::optional<std::string> value = attribute(node, kind.attribute);
            if (!value || value->empty()) {
                reporter.error("'" + where + "' names no source file");
                code = kExitBuildFailed;
                continue;
            }
            fs::path source = *value;
            if (source.is_relative())
                source = objectDir / source;
            std::error_code ec;
            if (!fs::is_regular_file(source, ec) || ::access(source.c_str(), R_OK) != 0) {
                reporter.error("cannot read the file '" + source.string() + "' of '" + where + "'");
                if (code == kExitOk)
                    code = kExitIoFailed;
                continue;
            }
            const std::string linkName = "payload" + std::to_string(payloads.size());
            fs::create_symlink(source, scratch / linkName, ec);
            if (ec) {
                reporter.error("cannot link '" + source.string() + "': " + ec.message());
                code = kExitIoFailed;
                continue;
            }
            if (std::strcmp(kind.element, "File") == 0 && !attribute(node, "Name"))
                setAttribute(node, "Name", source.filename().string());
            setAttribute(node, kind.attribute, linkName);
            payloads.push_back({kind.element, attribute(node, "Id").value_or(""), source});
        }
    }
    return code;
}

template <typename T>
struct GObjectPtr {
    T *p = nullptr;
    ~GObjectPtr()
    {
        if (p)
            g_object_unref(p);
    }
};

struct GErrorPtr {
    GError *e = nullptr;
    ~GErrorPtr() { g_clear_error(&e); }
    std::string text() const { return e && e->message ? e->message : "unknown error"; }
};

// Opens the package for changes, lets EDIT change it and saves it; answers false
// with ERROR set when any step fails, leaving the package as it was.
template <typename Edit>
bool editPackage(const fs::path &package, std::string &error, Edit edit)
{
    GErrorPtr err;
    GObjectPtr<LibmsiDatabase> db{libmsi_database_new(package.c_str(), LIBMSI_DB_FLAGS_TRANSACT, nullptr, &err.e)};
    if (!db.p) {
        error = "cannot open the package: " + err.text();
        return false;
    }
    if (!edit(db.p))
        return false;
    if (!libmsi_database_commit(db.p, &err.e)) {
        error = "cannot save the package: " + err.text();
        return false;
    }
    return true;
}

bool addRemoveFileRows(LibmsiDatabase *db, const std::vector<RemoveFileRow> &rows, std::string &error)
{
    GErrorPtr err;
    if (!libmsi_database_is_table_persistent(db, "RemoveFile", nullptr)) {
        GObjectPtr<LibmsiQuery> create{libmsi_query_new(db,
            "CREATE TABLE `RemoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
            "`FileName` CHAR(255) LOCALIZABLE, `DirProperty` CHAR(72) NOT NULL, "
            "`InstallMode` SHORT NOT NULL PRIMARY KEY `FileKey`)", &err.e)};
        if (!create.p || !libmsi_query_execute(create.p, nullptr, &err.e)) {
            error = "cannot create the RemoveFile table: " + err.text();
            return false;
        }
        libmsi_query_close(create.p, nullptr);
    }
    for (const RemoveFileRow &row : rows) {
        GObjectPtr<LibmsiQuery> insert{libmsi_query_new(db,
            "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
            "VALUES (?, ?, ?, ?, ?)", &err.e)};
        GObjectPtr<LibmsiRecord> record{libmsi_record_new(5)};
        if (!insert.p) {
            error = "cannot prepare the RemoveFile rows: " + err.text();
            return false;
        }
        libmsi_record_set_string(record.p, 1, row.fileKey.c_str());
        libmsi_record_set_string(record.p, 2, row.component.c_str());
        libmsi_record_set_string(record.p, 3, row.fileName.c_str());
        libmsi_record_set_string(record.p, 4, row.dirProperty.c_str());
        libmsi_record_set_int(record.p, 5, row.installMode);
        if (!libmsi_query_execute(insert.p, record.p, &err.e)) {
            error = "cannot add the RemoveFile row '" + row.fileKey + "' (is its Id used twice?): " + err.text();
            return false;
        }
        libmsi_query_close(insert.p, nullptr);
    }
    return true;
}

bool writeRemoveFileRows(const fs::path &package, const std::vector<RemoveFileRow> &rows, std::string &error)
{
    return rows.empty()
        || editPackage(package, error, [&](LibmsiDatabase *db) { return addRemoveFileRows(db, rows, error); });
}

// wixl records no version for any file, so the installer would take every program
// for an unversioned file: it would keep an older copy of it that carries a version,
// and compare hashes where it should compare versions. As the WiX linker does, a file
// with a version resource gets its version and languages, and no hash row.
struct FileVersion {
    std::string file;
    std::string version;
    std::string languages;
};

std::vector<FileVersion> fileVersions(const std::vector<Payload> &payloads)
{
    std::vector<FileVersion> versions;
    for (const Payload &p : payloads) {
        if (p.element != "File")
            continue;
        const auto info = winapi::readVersionInfo(QFile::decodeName(p.source.c_str()));
        if (!info || !info->fixed)
            continue;
        const winapi::FixedFileInfo &fixed = *info->fixed;
        FileVersion v{p.id, std::to_string(fixed.fileVersionMS >> 16) + "." + std::to_string(fixed.fileVersionMS & 0xFFFF)
                                + "." + std::to_string(fixed.fileVersionLS >> 16) + "."
                                + std::to_string(fixed.fileVersionLS & 0xFFFF),
                      {}};
        std::vector<uint32_t> seen;
        for (uint32_t translation : info->translations) {
            const uint32_t language = translation >> 16;
            if (std::find(seen.begin(), seen.end(), language) != seen.end())
                continue;
            seen.push_back(language);
            v.languages += (v.languages.empty() ? "" : ",") + std::to_string(language);
        }
        versions.push_back(std::move(v));
    }
    return versions;
}

bool runStatement(LibmsiDatabase *db, const char *sql, const std::vector<std::string> &values, std::string &error)
{
    GErrorPtr err;
    GObjectPtr<LibmsiQuery> query{libmsi_query_new(db, sql, &err.e)};
    GObjectPtr<LibmsiRecord> record{libmsi_record_new(unsigned(values.size()))};
    for (size_t i = 0; query.p && i < values.size(); ++i)
        libmsi_record_set_string(record.p, unsigned(i + 1), values[i].c_str());
    if (!query.p || !libmsi_query_execute(query.p, record.p, &err.e)) {
        error = err.text();
        return false;
    }
    libmsi_query_close(query.p, nullptr);
    return true;
}

bool writeFileVersions(const fs::path &package, const std::vector<FileVersion> &versions, std::string &error)
{
    return versions.empty() || editPackage(package, error, [&](LibmsiDatabase *db) {
        const bool hashes = libmsi_database_is_table_persistent(db, "MsiFileHash", nullptr);
        for (const FileVersion &v : versions) {
            if (!runStatement(db, "UPDATE `File` SET `Version` = ?, `Language` = ? WHERE `File` = ?",
                              {v.version, v.languages, v.file}, error)
                || (hashes && !runStatement(db, "DELETE FROM `MsiFileHash` WHERE `File_` = ?", {v.file}, error))) {
                error = "cannot record the version of file '" + v.file + "': " + error;
                return false;
            }
        }
        return true;
    });
}

// The debug file's name: the package's path with its extension replaced by
// ".wixpdb"; none for a name without an extension or with nothing before it.
fs::path debugFileFor(const fs::path &package)
{
    const std::string name = package.filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return package.parent_path() / (name.substr(0, dot) + ".wixpdb");
}

bool writeDebugFile(const fs::path &target, const fs::path &object, const fs::path &package,
                    const std::vector<Payload> &payloads, FileIdentity &written, std::string &error)
{
    XmlDocPtr doc(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    xmlNode *root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>("wixPdb"));
    xmlDocSetRootElement(doc.get(), root);
    setAttribute(root, "object", object.string());
    setAttribute(root, "package", package.string());
    for (const Payload &p : payloads) {
        xmlNode *entry = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar *>("payload"), nullptr);
        setAttribute(entry, "element", p.element);
        setAttribute(entry, "id", p.id);
        setAttribute(entry, "source", p.source.string());
    }
    return saveXmlAtomically(doc.get(), target, error, &written);
}

int link(const Arguments &args, const Reporter &reporter)
{
    int code = kExitOk;
    XmlDocPtr object = readInput(args, "object file", reporter, code);
    if (!object)
        return code;
    xmlNode *marker = object->children;
    while (marker && marker->type != XML_PI_NODE && marker->type != XML_ELEMENT_NODE)
        marker = marker->next;
    if (!marker || marker->type != XML_PI_NODE
        || std::strcmp(reinterpret_cast<const char *>(marker->name), kObjectMarker) != 0
        || !marker->content
        || std::strcmp(reinterpret_cast<const char *>(marker->content), kObjectMarkerContent) != 0) {
        reporter.error("'" + args.input.string() + "' is not an object file made by candle.exe");
        return kExitBuildFailed;
    }
    // wixl would take the marker for a preprocessor instruction it does not know.
    xmlUnlinkNode(marker);
    xmlFreeNode(marker);
    if (holdsInstructions(object.get(), reporter))
        return kExitBuildFailed;
    xmlNode *root = xmlDocGetRootElement(object.get());

    std::vector<RemoveFileRow> removeFiles;
    if (!extractRemoveFiles(root, removeFiles, reporter))
        return kExitBuildFailed;

    ScratchDir scratch;
    std::string error;
    if (!scratch.create(error)) {
        reporter.error(error);
        return kExitIoFailed;
    }
    std::vector<Payload> payloads;
    if (const int code = linkPayloads(root, args.input.parent_path(), scratch.path(), payloads, reporter))
        return code;
    passLiterally(root);
    const fs::path source = scratch.path() / "package.wxs";
    if (xmlSaveFileEnc(source.c_str(), object.get(), "UTF-8") < 0) {
        reporter.error("cannot write into the temporary folder '" + scratch.path().string() + "'");
        return kExitIoFailed;
    }

    ScratchDir building;
    if (!building.createHiddenIn(args.output.parent_path(), error)) {
        reporter.error(error);
        return kExitIoFailed;
    }
    const fs::path built = building.path() / "package.msi";

    const ProcessResult wixl = runCaptured({"wixl", "-D", std::string(kDollarVariable) + "=$", "-o", built.string(), source.string()});
    if (wixl.stopped)
        return kExitStopped;
    if (!wixl.succeededQuietly()) {
        reporter.error("wixl " + wixl.describe());
        reporter.relay("wixl", wixl.out);
        reporter.relay("wixl", wixl.err);
        return kExitWixlFailed;
    }
    if (!writeRemoveFileRows(built, removeFiles, error)) {
        reporter.error(error);
        return kExitBuildFailed;
    }
    if (!writeFileVersions(built, fileVersions(payloads), error)) {
        reporter.error(error);
        return kExitBuildFailed;
    }

    // The package in the making goes with the temporary files, before anything
    // lasting is written.
    if (stopSignal() != 0)
        return kExitStopped;
    const fs::path debugFile = debugFileFor(args.output);
    FileIdentity debugWritten;
    if (!debugFile.empty() && !writeDebugFile(debugFile, args.input, args.output, payloads, debugWritten, error)) {
        reporter.error(error);
        return kExitIoFailed;
    }
    useDefaultPermissions(built);
    if (::rename(built.c_str(), args.output.c_str()) != 0) {
        reporter.error("cannot write the package '" + args.output.string() + "': " + errnoText(errno));
        // Another build may have put its own debug file there since.
        removeIfStill(debugFile, debugWritten);
        return kExitIoFailed;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    return runTool("light.exe", argc, argv, link);
}
