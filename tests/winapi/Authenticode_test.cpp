/*
 * Checks Authenticode verification against signed fixture files, from the bytes up to the verdict
 * on a whole file. Lower tests feed certificates or hand-built tables straight to the parser,
 * where a callback stands for the image and answers whether its digest matches. Upper tests pass a
 * path to verifyFileTrust, which reads the table and hashes the image itself. The verdict comes
 * back as a status plus the signers that verified. The date and the roots come in through
 * TrustSettings, so a test sets those before it verifies.
 */
#include "Authenticode.h"
#include "TestPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

QString signing(const QString &name)
{
    return testpaths::fixture(QStringLiteral("signing/") + name);
}

// A file that cannot be opened gives an empty array, just like an empty file. Callers that go on
// to read header offsets therefore need the fixture to be there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the bytes as they lie in memory, so the result is little-endian on a little-endian host
// such as x86. The constructor copies them, so nothing points at the parameter afterwards.
QByteArray le32(uint32_t v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}

// One certificate-table entry: length, revision 2.0, TYPE, then CONTENT.
QByteArray entry(uint32_t length, uint16_t type, const QByteArray &content)
{
    // The length is written as given and not worked out from the content, so that a case can state
    // a wrong one. A true length counts the 8-byte header too: five bytes of content make 13.
    QByteArray bytes = le32(length);
    bytes += char(0x00);
    bytes += char(0x02);
    bytes += char(type & 0xFF);
    bytes += char(type >> 8);
    return bytes + content;
}

// Sets the root folder and leaves the other fields at their defaults. Each call returns a new
// object, so a test can change the date or the hook without touching another test.
winapi::TrustSettings testSettings()
{
    winapi::TrustSettings settings;
    settings.trustFolder = signing(QStringLiteral("trust"));
    return settings;
}

} // namespace

// Checks the order in which name parts are tried. The unit fixture also holds an organisation and
// an email address, as the name string test below shows, yet its unit is the one returned. The
// issuer flag picks whose name is read from the same certificate.
TEST(Authenticode, SimpleDisplayNameFallsBackFromCommonNameToUnitOrganisationAndEmail)
{
    struct Case { const char *certificate; bool issuer; const char *expected; };
    const Case cases[] = {
        {"ca/maker.pem", false, "vexa technologies, LLC"},
        {"ca/maker.pem", true, "Dispersa Test Code Signing CA"},
        {"ca/name-ou.pem", false, "Names Unit"},  // the first of two units
        {"ca/name-o.pem", false, "Names Org"},
        {"ca/name-email.pem", false, "only@names.example"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(winapi::certificateSimpleDisplayName(readAll(signing(QLatin1String(c.certificate))), c.issuer),
                  QString::fromUtf8(c.expected))
            << c.certificate;
    // Input that does not parse gives an empty name.
    EXPECT_TRUE(winapi::certificateSimpleDisplayName("not a certificate").isEmpty());
}

// The values are joined with a comma and a space, so a value that holds a comma itself would read
// as two. The maker's name is such a value and is expected in quotes, while plain values stay
// bare.
TEST(Authenticode, SimpleNameStringQuotesValuesThatWouldReadAmbiguously)
{
    struct Case { const char *certificate; bool issuer; const char *expected; };
    const Case cases[] = {
        {"ca/maker.pem", false, "\"vexa technologies, LLC\", \"vexa technologies, LLC\", signing@vexa.example, US"},
        {"ca/maker.pem", true, "Dispersa Test Code Signing CA, Dispersa Test"},
        {"ca/name-ou.pem", false, "Names Org, Names Unit, Second Unit, ou@names.example"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(winapi::certificateSimpleNameString(readAll(signing(QLatin1String(c.certificate))), c.issuer),
                  QString::fromUtf8(c.expected))
            << c.certificate;
}

TEST(Authenticode, CertificateTableEntriesAreBoundsChecked)
{
    const QByteArray content("\x30\x03\x02\x01\x01", 5);
    // No value in entries means the whole table is refused, which differs from 0, a sound table
    // with nothing to report.
    struct Case { const char *name; QByteArray table; std::optional<int> entries; };
    // Entries start at multiples of eight: a 13-byte entry needs three zeros so that the next
    // begins at 16, though the last may end unpadded. The refused lengths sit at the edges: 4 is
    // less than the header, and 14 is one more than the 13 bytes present. 0xFFFFFFF8 plus 8 is 0
    // in 32 bits, so a check made on such a sum would let it through. A length of 0 would keep a
    // reader that steps by it at the same place.
    const Case cases[] = {
        {"empty table", QByteArray(), 0},
        {"one entry", entry(13, 2, content), 1},
        {"padded to eight bytes", entry(13, 2, content) + QByteArray(3, '\0') + entry(13, 2, content), 2},
        {"other entry types are skipped", entry(13, 1, content) + QByteArray(3, '\0') + entry(13, 2, content), 1},
        {"header cut short", entry(13, 2, content).left(6), std::nullopt},
        {"length below the header", entry(4, 2, content), std::nullopt},
        {"length past the table", entry(14, 2, content), std::nullopt},
        {"length wraps around", entry(0xFFFFFFF8u, 2, content), std::nullopt},
        {"zero length cannot loop", entry(0, 2, content), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto entries = winapi::parseCertificateTable(c.table);
        // Stops the test on a mismatch, because the count below is read from c.entries, which must
        // then hold a value.
        ASSERT_EQ(entries.has_value(), c.entries.has_value()) << c.name;
        if (entries) {
            EXPECT_EQ(int(entries->size()), *c.entries) << c.name;
            // What comes back is the content alone, without the header or the padding.
            for (const QByteArray &e : *entries)
                EXPECT_EQ(e, content) << c.name;
        }
    }
}

TEST(Authenticode, GarbageSignaturesAreUntrustedWithoutAskingForTheImage)
{
    int digestRequests = 0;
    // Says yes to any image, so a refusal can come from the table alone. The counter shows whether
    // the question was asked at all.
    auto imageMatches = [&](const char *, const QByteArray &) { ++digestRequests; return true; };
    struct Case { const char *name; QByteArray table; uint32_t status; };
    // A table with no entries and an entry that cannot be read have different statuses. The
    // lengths here are true ones, 8 + 8 = 16 and 8 + 5 = 13, so it is the content that is refused
    // and not the bounds.
    const Case cases[] = {
        {"no entries", QByteArray(), winapi::trustNoSignature},
        {"not DER", entry(16, 2, QByteArray("garbage!")), winapi::trustBadMessage},
        {"DER but not SignedData", entry(13, 2, QByteArray("\x30\x03\x02\x01\x01", 5)), winapi::trustBadMessage},
    };
    for (const Case &c : cases) {
        const auto result = winapi::verifyCertificateTable(c.table, imageMatches, testSettings());
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_TRUE(result.signers.empty()) << c.name;
    }
    EXPECT_EQ(digestRequests, 0);
}

TEST(Authenticode, ImageDigestLeavesOutChecksumAndCertificateTable)
{
    const std::vector<QByteArray> names{"SHA256", "SHA1"};
    // Digests come back in the order of the names asked for: 32 bytes of SHA256, then 20 of SHA1.
    const auto signedDigests = winapi::authenticodeImageDigests(signing(QStringLiteral("sha256.exe")), names);
    ASSERT_EQ(signedDigests.size(), 2u);
    EXPECT_EQ(signedDigests[0].size(), 32);
    EXPECT_EQ(signedDigests[1].size(), 20);
    EXPECT_EQ(winapi::authenticodeImageDigests(signing(QStringLiteral("checksum-changed.exe")), names),
              signedDigests);
    // Compares the two lists as wholes, so one differing digest is enough to pass.
    EXPECT_NE(winapi::authenticodeImageDigests(signing(QStringLiteral("altered-code.exe")), names),
              signedDigests);
    QString error;
    // Failure shows as an empty list, with the reason in the optional error string.
    EXPECT_TRUE(winapi::authenticodeImageDigests(signing(QStringLiteral("missing.exe")), names, &error).empty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(Authenticode, TimeStampKeepsASignatureValidAfterItsCertificatesExpire)
{
    // Long after every test certificate has expired, only the signature whose time
    // stamp falls inside the chain's validity still verifies.
    winapi::TrustSettings settings = testSettings();
    settings.now = QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(winapi::verifyFileTrust(signing(QStringLiteral("sha256.exe")), settings).status,
              winapi::trustExpired);
    const auto stamped = winapi::verifyFileTrust(signing(QStringLiteral("timestamped.exe")), settings);
    EXPECT_EQ(stamped.status, winapi::trustOk) << stamped.reason.toStdString();

    // Before the expired leaf was issued, its unstamped signature is not valid either.
    settings.now = QDateTime(QDate(2019, 6, 1), QTime(0, 0), Qt::UTC);
    // One status serves both ends of the validity period: a certificate that is not valid yet also
    // gives trustExpired.
    EXPECT_EQ(winapi::verifyFileTrust(signing(QStringLiteral("expired.exe")), settings).status,
              winapi::trustExpired);
    // Within its year it is.
    settings.now = QDateTime(QDate(2020, 7, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(winapi::verifyFileTrust(signing(QStringLiteral("expired.exe")), settings).status,
              winapi::trustOk);
}

TEST(Authenticode, TableVerdictFollowsTheImageCheck)
{
    // The certificate table of sha256.exe: from the directory entry's offset to the end.
    const QByteArray file = readAll(signing(QStringLiteral("sha256.exe")));
    const auto peOffset = qFromLittleEndian<uint32_t>(file.constData() + 0x3C);
    // The PE signature and file header take 24 bytes, the fields of a PE32 optional header before
    // its directories 96, and four directory entries of 8 bytes come before the certificate
    // table's. Unlike other directories, this one holds a file offset and not a memory address, so
    // it can be used to cut the file directly.
    const auto tableOffset = qFromLittleEndian<uint32_t>(file.constData() + peOffset + 24 + 96 + 4 * 8);
    const QByteArray table = file.mid(tableOffset);
    for (const bool matches : {true, false}) {
        // Starts empty in each round, so a verification that never calls back fails the name check
        // below.
        QByteArray askedFor;
        auto imageMatches = [&](const char *name, const QByteArray &signedDigest) {
            askedFor = name;
            EXPECT_EQ(signedDigest.size(), 32);
            return matches;
        };
        const auto result = winapi::verifyCertificateTable(table, imageMatches, testSettings());
        EXPECT_EQ(askedFor, "SHA256");
        EXPECT_EQ(result.status, matches ? winapi::trustOk : winapi::trustBadDigest);
        // A digest that does not match takes the signer away as well as changing the status.
        EXPECT_EQ(result.signers.size(), matches ? 1u : 0u);
    }
}

namespace {

// The certificate table of a signed fixture: from the directory entry's offset to the end.
QByteArray certificateTable(const QByteArray &file)
{
    const auto peOffset = qFromLittleEndian<uint32_t>(file.constData() + 0x3C);
    // The magic 0x20B marks a PE32+ image, whose optional header has 16 more bytes before the
    // directories: 112 instead of 96.
    const bool pe32Plus = qFromLittleEndian<uint16_t>(file.constData() + peOffset + 24) == 0x20B;
    const auto entryOffset = peOffset + 24 + (pe32Plus ? 112 : 96) + 4 * 8;
    return file.mid(qFromLittleEndian<uint32_t>(file.constData() + entryOffset));
}

// Lists the subject of the first certificate in each signer's chain, in the order of the result. A
// signer without a chain gives an empty string, so the list still has one item per signer.
QStringList signerSubjects(const winapi::TrustResult &result)
{
    QStringList subjects;
    for (const winapi::SignerRecord &signer : result.signers)
        subjects << (signer.chain.empty() ? QString() : signer.chain.front().subject);
    return subjects;
}

} // namespace

TEST(Authenticode, EverySignatureEntryOfTheTableIsCheckedAndTheFirstDecides)
{
    // These tables are joined end to end below, which works because an entry is looked for at a
    // multiple of eight: each table must end on such a boundary, padding included.
    const QByteArray maker = certificateTable(readAll(signing(QStringLiteral("sha256.exe"))));
    const QByteArray other = certificateTable(readAll(signing(QStringLiteral("other-company.exe"))));
    const QByteArray untrusted = certificateTable(readAll(signing(QStringLiteral("untrusted-root.exe"))));
    const QString makerName = QStringLiteral("vexa technologies, LLC");
    const QString otherName = QStringLiteral("Other Company Ltd");
    struct Case { const char *name; QByteArray table; uint32_t status; QStringList signers; };
    // The status comes from the first entry, while signers are gathered from every entry that
    // verifies. With the untrusted entry first, the result is a failure that still names the
    // maker, so a list with signers in it does not by itself mean trustOk.
    const Case cases[] = {
        {"maker, then other", maker + other, winapi::trustOk, {makerName, otherName}},
        {"other, then maker", other + maker, winapi::trustOk, {otherName, makerName}},
        {"a later entry that fails adds nobody", maker + untrusted, winapi::trustOk, {makerName}},
        {"a first entry that fails decides", untrusted + maker, winapi::trustUntrustedRoot, {makerName}},
    };
    auto anyImage = [](const char *, const QByteArray &) { return true; };
    for (const Case &c : cases) {
        const auto result = winapi::verifyCertificateTable(c.table, anyImage, testSettings());
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(signerSubjects(result), c.signers) << c.name;
    }

    // In a file, an entry copied from another file's table covers another image: the
    // file stays trusted through its own signature, and the copy adds no signer.
    QByteArray file = readAll(signing(QStringLiteral("sha256.exe")));
    // The table runs to the end of the file, so its offset is the difference of the sizes. This
    // must be taken before the second table is appended.
    const qsizetype tableOffset = file.size() - maker.size();
    file += other;
    const auto peOffset = qFromLittleEndian<uint32_t>(file.constData() + 0x3C);
    // Writes the directory entry's size field, 4 bytes after its offset field. Without the larger
    // size the appended entry would lie outside the table the header declares, and the case would
    // test nothing.
    qToLittleEndian<uint32_t>(uint32_t(file.size() - tableOffset), file.data() + peOffset + 24 + 96 + 4 * 8 + 4);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("two-entries.exe"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closing flushes the buffered bytes, which must be on disk before verifyFileTrust opens the
    // path.
    out.close();
    const auto result = winapi::verifyFileTrust(path, testSettings());
    EXPECT_EQ(result.status, winapi::trustOk) << result.reason.toStdString();
    EXPECT_EQ(signerSubjects(result), QStringList{makerName});
}

TEST(Authenticode, ShortKeysLifetimeSigningAndBrokenTimeStampsAreJudgedAsWindowsDoes)
{
    struct Case { const char *file; uint32_t status; };
    const Case cases[] = {
        // RSA keys: 1024 bits is the shortest trusted, in any certificate of the chain.
        {"rsa-1024.exe", winapi::trustOk},
        {"rsa-1000.exe", winapi::trustCertSignature},
        {"rsa-512.exe", winapi::trustCertSignature},
        {"weak-intermediate-leaf.exe", winapi::trustCertSignature}, // 2048-bit leaf, 1000-bit intermediate
        // A time stamp keeps an expired signer's signature valid, unless the signer is
        // for lifetime signing.
        {"expired-timestamped.exe", winapi::trustOk},
        {"lifetime-timestamped.exe", winapi::trustExpired},
        // Valid signatures whose time stamp does not verify are not judged without it.
        {"timestamp-untrusted-root.exe", winapi::trustTimeStamp},
        {"timestamp-wrong-imprint.exe", winapi::trustTimeStamp},
        {"timestamp-no-usage.exe", winapi::trustTimeStamp},     // a code-signing certificate
        {"timestamp-unrestricted.exe", winapi::trustTimeStamp}, // a certificate naming no usage
        {"timestamped.exe", winapi::trustOk},
        {"timestamped-authenticode.exe", winapi::trustOk},
    };
    for (const Case &c : cases) {
        const auto result = winapi::verifyFileTrust(signing(QLatin1String(c.file)), testSettings());
        EXPECT_EQ(result.status, c.status) << c.file << ": " << result.reason.toStdString();
        // Here signers are listed exactly when the status is trustOk, unlike in the joined tables
        // above, where a later entry could add one to a failed result.
        EXPECT_EQ(result.signers.empty(), c.status != winapi::trustOk) << c.file;
    }
}

TEST(Authenticode, LifetimeSignerIsJudgedAtTheVerificationTimeNotTheTimeStamp)
{
    // Within the leaf's year the signature verifies, as of that moment, and the time
    // stamp that was not used still shows as its counter-signature.
    winapi::TrustSettings settings = testSettings();
    // Three months after the time stamp of 1 June, so the two possible moments of judgement can be
    // told apart in verifiedAsOf.
    settings.now = QDateTime(QDate(2020, 9, 1), QTime(12, 0), Qt::UTC);
    const auto result = winapi::verifyFileTrust(signing(QStringLiteral("lifetime-timestamped.exe")), settings);
    ASSERT_EQ(result.status, winapi::trustOk) << result.reason.toStdString();
    ASSERT_EQ(result.signers.size(), 1u);
    EXPECT_EQ(result.signers[0].verifiedAsOf, settings.now);
    ASSERT_EQ(result.signers[0].counterSigners.size(), 1u);
    EXPECT_EQ(result.signers[0].counterSigners[0].verifiedAsOf,
              QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC));

    // The ordinary expired signer with the same time stamp is judged at the stamp.
    const auto stamped = winapi::verifyFileTrust(signing(QStringLiteral("expired-timestamped.exe")), settings);
    ASSERT_EQ(stamped.status, winapi::trustOk) << stamped.reason.toStdString();
    EXPECT_EQ(stamped.signers[0].verifiedAsOf, QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC));
}

// Shows that the table and the image digest come from one opened file. If the path were opened
// again for hashing, the sound file would be found there and the status would be trustOk instead
// of trustBadDigest.
TEST(Authenticode, ImageIsHashedFromTheFileWhoseTableWasRead)
{
    // The file read first carries the maker's signature over an image it no longer
    // holds; while it is verified, the untouched signed file is renamed over it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    const QString pristine = dir.filePath(QStringLiteral("pristine.exe"));
    // Works on copies, since the rename below replaces one file and uses up the other.
    ASSERT_TRUE(QFile::copy(signing(QStringLiteral("altered-code.exe")), path));
    ASSERT_TRUE(QFile::copy(signing(QStringLiteral("sha256.exe")), pristine));

    winapi::TrustSettings settings = testSettings();
    bool swapped = false;
    settings.afterTableRead = [&] {
        // std::rename replaces an existing file on POSIX systems, where QFile::rename refuses to.
        // A handle opened earlier keeps reading the replaced file.
        swapped = std::rename(QFile::encodeName(pristine).constData(), QFile::encodeName(path).constData()) == 0;
    };
    const auto result = winapi::verifyFileTrust(path, settings);
    // Without the swap the verdict below would hold for the altered file anyway and prove nothing.
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result.status, winapi::trustBadDigest) << result.reason.toStdString();
    EXPECT_TRUE(result.signers.empty());

    // What now lies at the path is trusted on its own.
    settings.afterTableRead = nullptr;
    // The hook is cleared first, because the pristine copy has left its old path and a second
    // rename would have nothing to move.
    EXPECT_EQ(winapi::verifyFileTrust(path, settings).status, winapi::trustOk);
}

namespace {

// Sets an environment variable for its lifetime, then puts the old value back.
class ScopedEnv
{
public:
    // Keeps the pointer and not a copy of the name, so the name must outlive the object, as a
    // string literal does.
    ScopedEnv(const char *name, const QString &value) : FName(name)
    {
        // An unset variable leaves FOld without a value, which keeps it apart from one that was
        // set but empty. The destructor needs the difference to unset the first and restore the
        // second.
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    // A copy would put the old value back a second time, at the end of its own life.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *FName;
    std::optional<QByteArray> FOld;
};

} // namespace

TEST(Authenticode, SystemRootsComeFromOpenSslsDefaultLocations)
{
    QTemporaryDir emptyTrust;
    QTemporaryDir emptyCertDir;
    ASSERT_TRUE(emptyTrust.isValid() && emptyCertDir.isValid());
    // Points SSL_CERT_FILE at nothing. Left unset, it would let OpenSSL fall back to its built-in
    // file, and the root could come from the machine.
    const QString missing = emptyCertDir.filePath(QStringLiteral("missing.pem"));
    struct Case { const char *name; QString certFile; QString certDir; uint32_t status; };
    // Each case offers a root in one place and leaves the other without any. OpenSSL finds
    // certificates in a folder by file names made from a hash of the subject, so the folder case
    // has a fixture folder of its own.
    const Case cases[] = {
        {"root in SSL_CERT_FILE", signing(QStringLiteral("trust/root.pem")), emptyCertDir.path(), winapi::trustOk},
        {"root in SSL_CERT_DIR", missing, signing(QStringLiteral("trust-hashed")), winapi::trustOk},
        {"another root in SSL_CERT_FILE", signing(QStringLiteral("ca/untrusted-root.pem")), emptyCertDir.path(),
         winapi::trustUntrustedRoot},
    };
    for (const Case &c : cases) {
        // Named objects, so both variables stay set until the end of the round, through the
        // settings and the verification. They are put back before the next case sets its own.
        const ScopedEnv file("SSL_CERT_FILE", c.certFile);
        const ScopedEnv folder("SSL_CERT_DIR", c.certDir);
        winapi::TrustSettings settings = winapi::defaultTrustSettings();
        // With no root in the trust folder, trustOk can come only from the OpenSSL locations.
        settings.trustFolder = emptyTrust.path();
        const auto result = winapi::verifyFileTrust(signing(QStringLiteral("sha256.exe")), settings);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.reason.toStdString();
    }
}
