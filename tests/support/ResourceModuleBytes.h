// Resource modules built byte by byte, for tests where what a module states is the
// point: resources that unpack to far more than they take, at sizes no committed
// fixture should have. The layout is the one Qt's resource compiler writes (version 2).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace testfiles {

// One resource of a module, found as TYPE/NAME: its block as the data section holds it
// after its length, and how it is packed; or, given DATAAT, the place in the data
// section of a block laid there beforehand (see resourceModule), which it may share.
struct ModuleResource
{
    enum Packing : quint16 { plain = 0x00, zlib = 0x01, zstd = 0x04 };

    QString type;
    QString name;
    QByteArray block;
    Packing packing = plain;
    std::optional<quint32> dataAt = std::nullopt;
};

// BLOCK as the data section holds it: its length in four bytes, then its bytes.
inline QByteArray dataBlock(const QByteArray &block)
{
    QByteArray laid;
    for (int i = 3; i >= 0; --i)
        laid.append(char(quint32(block.size()) >> (8 * i)));
    return laid + block;
}

// A zlib block as the resource compiler writes one, the unpacked length first, holding
// LENGTH zero bytes: it takes a few thousandths of that. The fastest packing will do.
inline QByteArray zlibBlockOfZeros(qsizetype length)
{
    return qCompress(QByteArray(length, '\0'), 1);
}

// A module holding RESOURCES, one folder per type below the root; its data section
// opens with LAIDDATA, where resources with a DATAAT point.
inline QByteArray resourceModule(std::vector<ModuleResource> resources, const QByteArray &laidData = {})
{
    constexpr quint16 kFolder = 0x02;
    constexpr quint64 kAnyCountryLanguageC = 0x00000001;
    constexpr qsizetype kHeaderSize = 20;
    const auto put = [](QByteArray &to, quint64 value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            to.append(char(value >> (8 * i)));
    };
    // Qt finds a folder's child by a binary search over the hashes of the names.
    const auto hashOf = [](const QString &name) { return qt_hash(name); };
    std::vector<QString> types;
    for (const ModuleResource &r : resources)
        if (std::find(types.begin(), types.end(), r.type) == types.end())
            types.push_back(r.type);
    std::sort(types.begin(), types.end(),
              [&](const QString &a, const QString &b) { return hashOf(a) < hashOf(b); });
    const auto typeIndex = [&](const QString &type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    std::stable_sort(resources.begin(), resources.end(), [&](const ModuleResource &a, const ModuleResource &b) {
        return typeIndex(a.type) != typeIndex(b.type) ? typeIndex(a.type) < typeIndex(b.type)
                                                      : hashOf(a.name) < hashOf(b.name);
    });

    // Each name once, as the resource compiler writes them, however many nodes it names.
    QByteArray names;
    QHash<QString, quint64> nameAt;
    const auto addName = [&](const QString &name) {
        if (const auto known = nameAt.constFind(name); known != nameAt.constEnd())
            return *known;
        const quint64 at = quint64(names.size());
        nameAt.insert(name, at);
        put(names, quint64(name.size()), 2);
        put(names, hashOf(name), 4);
        for (QChar c : name)
            put(names, c.unicode(), 2);
        return at;
    };
    // A node: name, flags, then a folder's child count and first child or a file's
    // country (any) and language (C: the one Qt serves to every locale) and data
    // offset, then a time stamp (none).
    QByteArray tree;
    const auto addNode = [&](quint64 name, quint16 flags, quint64 first, quint64 second) {
        put(tree, name, 4);
        put(tree, flags, 2);
        put(tree, first, 4);
        put(tree, second, 4);
        put(tree, 0, 8);
    };
    addNode(0, kFolder, types.size(), 1);
    quint64 firstChild = 1 + types.size();
    for (const QString &type : types) {
        const auto count = std::count_if(resources.begin(), resources.end(),
                                         [&](const ModuleResource &r) { return r.type == type; });
        addNode(addName(type), kFolder, quint64(count), firstChild);
        firstChild += quint64(count);
    }
    QByteArray data = laidData;
    for (const ModuleResource &r : resources) {
        addNode(addName(r.name), r.packing, kAnyCountryLanguageC, r.dataAt.value_or(quint32(data.size())));
        if (!r.dataAt)
            data.append(dataBlock(r.block));
    }

    QByteArray module("qres");
    put(module, 2, 4);
    put(module, quint64(kHeaderSize + data.size() + names.size()), 4); // the tree, last
    put(module, quint64(kHeaderSize), 4);                              // the data
    put(module, quint64(kHeaderSize + data.size()), 4);                // the names
    return module + data + names + tree;
}

// A module of two plain files, the second one's block (its length and its bytes) the
// first one's last eight bytes: sound but for where the second block starts.
inline QByteArray moduleWithABlockInsideAnother()
{
    return resourceModule({{QStringLiteral("RCDATA"), QStringLiteral("A"), {}, {}, 0},
                           {QStringLiteral("RCDATA"), QStringLiteral("B"), {}, {}, 4}},
                          QByteArray::fromHex("00000008" "00000004") + "abcd");
}

} // namespace testfiles
