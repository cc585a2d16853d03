/*
 * Checks signature verification on sound, altered, expired and malformed files: the trust status,
 * the signers with their certificate chains and time stamps, and the question whether the maker
 * signed a file. The fixture points the trust folder at the test root and binds the trust
 * functions, because the sound files pass only with both in place, and TearDown puts both back. A
 * TDigiSign is given a file name and then answers for that file until it gets another name, while
 * IsSignedByMaker answers for a path in one call.
 */
#include "Authenticode.h"
#include "SysUtils.h"
#include "TestPaths.h"
#include "vexaDigiSign.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Spelt as in the test certificates. IsSignedBy ignores letter case, but the lists of signer names
// are compared exactly, so the spelling matters here.
const QString kMaker = QStringLiteral("vexa technologies, LLC");

// NAME may hold a relative path that leaves the signing folder, as "../pe/tunewright-x86.exe"
// does.
QString signing(const char *name)
{
    return testpaths::fixture(QStringLiteral("signing/") + QLatin1String(name));
}

// Verifies against the fixtures' own test root, with the trust functions bound as
// start-up binds them; restores what it changed.
class DigiSign : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old state has to be read before the lines below change it.
        FOldTrustFolder = winapi::trustFolder();
        FWasBound = common::TrustFunctionsBound();
        winapi::setTrustFolder(signing("trust"));
        common::BindTrustFunctions();
    }
    void TearDown() override
    {
        winapi::setTrustFolder(FOldTrustFolder);
        // Functions that were bound before the test stay bound for whoever bound them.
        if (!FWasBound)
            common::ReleaseTrustFunctions();
    }

private:
    QString FOldTrustFolder;
    bool FWasBound = false;
};

// Keeps the order of the list, so a nested signature comes after the one that carries it.
// Counter-signers are left out; they have a list of their own below each signer.
QStringList signerNames(const TDigiSign &digiSign)
{
    QStringList names;
    for (int i = 0; i < digiSign.SignatureList()->Count(); ++i)
        names << digiSign.SignatureList()->Items(i)->SignerName();
    return names;
}

} // namespace

TEST_F(DigiSign, JudgesEverySignedFixture)
{
    // The status and the maker flag are separate answers: a file signed by another company is
    // trusted but not the maker's. Rows with a status other than trustOk expect no signers, even
    // where the file carries a signature.
    struct Case {
        const char *file;
        uint32_t status;
        bool maker;
        QStringList signers;
    };
    const QStringList maker{kMaker};
    // One signer's match is enough for the maker flag: "nested.exe" lists two companies and still
    // counts as the maker's. The expired pair shows what a time stamp changes, from trustExpired
    // to trustOk.
    const Case cases[] = {
        {"sha256.exe", winapi::trustOk, true, maker},
        {"sha1.exe", winapi::trustOk, true, maker},
        {"maker-case.exe", winapi::trustOk, true, {QStringLiteral("VEXA Technologies, llc")}},
        {"other-company.exe", winapi::trustOk, false, {QStringLiteral("Other Company Ltd")}},
        // SHA-1 signature by the maker carrying a nested SHA-256 one by another company.
        {"nested.exe", winapi::trustOk, true, {kMaker, QStringLiteral("Other Company Ltd")}},
        {"timestamped.exe", winapi::trustOk, true, maker},
        {"timestamped-authenticode.exe", winapi::trustOk, true, maker},
        // The leaf expired in 2020, but the time stamp proves it signed while valid.
        {"expired-timestamped.exe", winapi::trustOk, true, maker},
        {"expired.exe", winapi::trustExpired, false, {}},
        {"no-codesign.exe", winapi::trustWrongUsage, false, {}},
        {"untrusted-root.exe", winapi::trustUntrustedRoot, false, {}},
        {"altered-code.exe", winapi::trustBadDigest, false, {}},
        {"altered-version.exe", winapi::trustBadDigest, false, {}},
        {"appended.exe", winapi::trustBadDigest, false, {}},
        // The checksum lies outside the signed image: changing it alone is harmless.
        {"checksum-changed.exe", winapi::trustOk, true, maker},
        {"truncated-table.exe", winapi::trustBadMessage, false, {}},
        {"table-outside.exe", winapi::trustBadMessage, false, {}},
        {"table-length-overflow.exe", winapi::trustBadMessage, false, {}},
        {"entry-length-overflow.exe", winapi::trustBadMessage, false, {}},
        {"../pe/tunewright-x86.exe", winapi::trustNoSignature, false, {}},
    };
    for (const Case &c : cases) {
        TDigiSign digiSign;
        digiSign.setFileName(signing(c.file));
        EXPECT_EQ(digiSign.TrustStatus(), c.status) << c.file << std::hex << " got 0x" << digiSign.TrustStatus();
        EXPECT_EQ(digiSign.isTrusted(), c.status == winapi::trustOk) << c.file;
        EXPECT_EQ(signerNames(digiSign), c.signers) << c.file;
        EXPECT_EQ(digiSign.IsSignedBy(kMaker), c.maker) << c.file;
        // The one-call form opens the file by itself and must agree with the object above.
        EXPECT_EQ(IsSignedByMaker(signing(c.file)), c.maker) << c.file;
    }
}

// The reasons differ, but the outcome for a caller is the same: not trusted, no signers, and no
// exception.
TEST_F(DigiSign, AnswersUntrustedForFilesThatCannotBeVerified)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    const QString empty = dir.filePath(QStringLiteral("empty.exe"));
    {
        // The inner block closes the file, which writes its text to disk before the verification
        // reads it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("MZ but nothing more");
        // Opening for writing is enough to create an empty file.
        QFile(empty).open(QIODevice::WriteOnly);
    }
    struct Case { QString path; uint32_t status; };
    // An empty name gets the same status as a missing file, whereas a file too short to be a
    // program image exists but has an unknown form.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.exe")), winapi::trustFileNotFound},
        {QString(), winapi::trustFileNotFound},
        {dir.path(), winapi::trustReadFault}, // a folder cannot be read as a file
        {text, winapi::trustSubjectFormUnknown},
        {empty, winapi::trustSubjectFormUnknown},
    };
    for (const Case &c : cases) {
        TDigiSign digiSign;
        digiSign.setFileName(c.path);
        EXPECT_FALSE(digiSign.isTrusted()) << c.path.toStdString();
        EXPECT_EQ(digiSign.TrustStatus(), c.status) << c.path.toStdString();
        EXPECT_EQ(digiSign.SignatureList()->Count(), 0);
        EXPECT_FALSE(IsSignedByMaker(c.path));
    }
}

TEST_F(DigiSign, ReadsSignerCertificateChainAndHexTexts)
{
    TDigiSign digiSign;
    digiSign.setFileName(signing("sha256.exe"));
    // ASSERT, not EXPECT, here and on the count: the lines below use the first signer, which is
    // there only after a successful verification.
    ASSERT_TRUE(digiSign.isTrusted());
    ASSERT_EQ(digiSign.SignatureList()->Count(), 1);
    const TSignature *signer = digiSign.SignatureList()->Items(0);

    // Each byte is two capital digits and a blank, the last byte included, so a text has three
    // characters for each byte.
    const QRegularExpression hex(QStringLiteral("^([0-9A-F]{2} )+$"));
    // The signer's issuer text is longer than the certificate's: the first certificate of the
    // chain gives "Dispersa Test Code Signing CA" alone.
    EXPECT_EQ(signer->Issuer(), QStringLiteral("Dispersa Test Code Signing CA, Dispersa Test"));
    EXPECT_TRUE(hex.match(signer->SerialNumber()).hasMatch()) << signer->SerialNumber().toStdString();
    // Algorithms are given as dotted object identifiers, not as names.
    EXPECT_EQ(signer->HashAlgorithm(), QStringLiteral("2.16.840.1.101.3.4.2.1"));
    EXPECT_EQ(signer->HashEncryptionAlgorithm(), QStringLiteral("1.2.840.113549.1.1.1"));
    EXPECT_TRUE(hex.match(signer->EncryptedHash()).hasMatch());
    // 256 bytes at three characters each make 768.
    EXPECT_EQ(signer->EncryptedHash().size(), 256 * 3); // an RSA-2048 signature
    EXPECT_TRUE(signer->IssuerUniqueID().isEmpty());
    EXPECT_EQ(signer->EMail(), QStringLiteral("signing@vexa.example"));
    EXPECT_EQ(signer->CounterSignatureList()->Count(), 0);
    // Without a time stamp the signature is verified as of now.
    EXPECT_LE(qAbs(signer->SigningTime().secsTo(QDateTime::currentDateTime())), 600);
    EXPECT_EQ(signer->SigningTime().timeSpec(), Qt::LocalTime);

    const TCertificateChain *chain = signer->CertificateChain();
    ASSERT_EQ(chain->Count(), 3);
    // Ordered from the signer's certificate up to the root.
    const QString subjects[] = {kMaker, QStringLiteral("Dispersa Test Code Signing CA"),
                                QStringLiteral("Dispersa Test Root CA")};
    for (int i = 0; i < 3; ++i) {
        const TCertificate *certificate = chain->Items(i);
        EXPECT_EQ(certificate->Subject(), subjects[i]);
        // Each certificate is issued by the next one up. For i = 0 and 1 the index is 1 and 2; for
        // the root, min(3, 2) stays at 2, as it issued itself.
        EXPECT_EQ(certificate->Issuer(), subjects[std::min(i + 1, 2)]);
        // X.509 counts versions from zero, so 2 means a version 3 certificate.
        EXPECT_EQ(certificate->Version(), 2);
        EXPECT_EQ(certificate->SignatureAlgorithm(), QStringLiteral("1.2.840.113549.1.1.11"));
        // The dates come in local time, so they are converted before comparing; otherwise the year
        // or day could shift with the time zone.
        EXPECT_EQ(certificate->ValidFrom().toUTC(), QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC));
        EXPECT_EQ(certificate->ValidTo().toUTC().date().year(), 2118);
        // An RSA public key as stored: SEQUENCE { INTEGER modulus, INTEGER exponent }.
        EXPECT_TRUE(certificate->SubjectPublicKey().startsWith(QStringLiteral("30 82 01 0A 02 82 01 01 00 ")));
        EXPECT_TRUE(hex.match(certificate->SerialNumber()).hasMatch());
    }
    // The signature names its certificate by serial number, so the two must agree.
    EXPECT_EQ(chain->Items(0)->SerialNumber(), signer->SerialNumber());
    // Serial numbers read most significant byte first (the test authority counts up
    // from 0x1000); the signature value and keys keep the order they are stored in.
    EXPECT_EQ(signer->SerialNumber(), QStringLiteral("10 02 "));
    EXPECT_EQ(chain->Items(1)->SerialNumber(), QStringLiteral("10 01 "));
    EXPECT_EQ(chain->Items(2)->SerialNumber(), QStringLiteral("10 00 "));
    QFile file(signing("sha256.exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Turns the spaced hex text back into bytes: "10 02 " becomes the two bytes 0x10 and 0x02.
    auto bytesOf = [](const QString &hexText) { return QByteArray::fromHex(hexText.toLatin1().replace(' ', "")); };
    // Finding the same run of bytes in the file shows that the value was neither reversed nor cut.
    EXPECT_TRUE(stored.contains(bytesOf(signer->EncryptedHash())));
    // The root is left out, as it is the certificate that the trust folder supplies.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(stored.contains(bytesOf(chain->Items(i)->SubjectPublicKey()))) << i;
    EXPECT_EQ(chain->Items(0)->Email(), QStringLiteral("signing@vexa.example"));
    EXPECT_TRUE(chain->Items(1)->Email().isEmpty());
    // Valid indexes are 0 to 2 here. One past the end and a negative index must throw, not give a
    // null pointer.
    EXPECT_THROW(chain->Items(3), EListError);
    EXPECT_THROW(digiSign.SignatureList()->Items(-1), EListError);
}

TEST_F(DigiSign, TimeStampListsItsSignerAndFixesTheSigningTime)
{
    const QDateTime june2020(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC);
    // No time means that the test does not know the exact moment of the stamp and checks only the
    // year.
    struct Case { const char *file; std::optional<QDateTime> time; };
    const Case cases[] = {
        {"expired-timestamped.exe", june2020},       // RFC 3161 token with a set time
        {"timestamped.exe", std::nullopt},           // RFC 3161 token
        {"timestamped-authenticode.exe", std::nullopt}, // older counter-signature form
    };
    for (const Case &c : cases) {
        TDigiSign digiSign;
        digiSign.setFileName(signing(c.file));
        ASSERT_TRUE(digiSign.isTrusted()) << c.file;
        ASSERT_EQ(digiSign.SignatureList()->Count(), 1) << c.file;
        const TSignature *signer = digiSign.SignatureList()->Items(0);
        // Guards the access to the first counter-signature in the next line.
        ASSERT_EQ(signer->CounterSignatureList()->Count(), 1) << c.file;
        const TSignature *stamp = signer->CounterSignatureList()->Items(0);
        EXPECT_EQ(stamp->SignerName(), QStringLiteral("Dispersa Test Time-Stamping Authority")) << c.file;
        // The time stamp has its own chain, apart from the signer's chain of three.
        EXPECT_EQ(stamp->CertificateChain()->Count(), 2) << c.file;
        EXPECT_EQ(stamp->CounterSignatureList()->Count(), 0) << c.file;
        // The signer is verified as of the time stamp, which the counter-signer carries too.
        EXPECT_EQ(signer->SigningTime(), stamp->SigningTime()) << c.file;
        if (c.time)
            EXPECT_EQ(signer->SigningTime().toUTC(), *c.time) << c.file;
        else
            EXPECT_GT(signer->SigningTime().date().year(), 2020) << c.file;
    }
}

// One pair of quotes is removed if the same sign stands at both ends. A path with a quote left in
// it names no existing file, so the answer is false.
TEST_F(DigiSign, MakerTestTakesQuotedPathsAndIgnoresLetterCase)
{
    const QString path = signing("sha256.exe");
    struct Case { QString name; bool expected; };
    const Case cases[] = {
        {path, true},
        {u'"' + path + u'"', true},
        {u'\'' + path + u'\'', true},
        {u'"' + path + u'\'', false}, // mismatched quotes are part of the name
        {u'"' + path, false},
        {QStringLiteral("\"\""), false},
        {QStringLiteral("\"") + signing("maker-case.exe") + QStringLiteral("\""), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSignedByMaker(c.name), c.expected) << c.name.toStdString();

    TDigiSign digiSign;
    digiSign.setFileName(path);
    EXPECT_TRUE(digiSign.IsSignedBy(QStringLiteral("VEXA TECHNOLOGIES, llc")));
    // The whole name must match apart from letter case: a trailing blank, a shorter name and an
    // empty name all fail.
    EXPECT_FALSE(digiSign.IsSignedBy(QStringLiteral("vexa technologies, LLC ")));
    EXPECT_FALSE(digiSign.IsSignedBy(QStringLiteral("vexa technologies")));
    EXPECT_FALSE(digiSign.IsSignedBy(QString()));
    // Counter-signers are not signers.
    digiSign.setFileName(signing("timestamped.exe"));
    EXPECT_FALSE(digiSign.IsSignedBy(QStringLiteral("Dispersa Test Time-Stamping Authority")));
}

TEST_F(DigiSign, NewFileNameForgetsThePreviousVerification)
{
    TDigiSign digiSign;
    // An object without a file name is untrusted from the start.
    EXPECT_FALSE(digiSign.isTrusted());
    EXPECT_FALSE(digiSign.RevocationCheck());
    // This file gives two signers, so anything left over would be seen after the next name is set.
    digiSign.setFileName(signing("nested.exe"));
    ASSERT_EQ(digiSign.SignatureList()->Count(), 2);
    digiSign.setFileName(signing("altered-code.exe"));
    EXPECT_FALSE(digiSign.isTrusted());
    // The second file fails its digest check, so the list must be emptied and not merely left
    // unfilled.
    EXPECT_EQ(digiSign.SignatureList()->Count(), 0);
    EXPECT_FALSE(digiSign.IsSignedBy(kMaker));
}

TEST_F(DigiSign, NothingIsTrustedWhileTheTrustFunctionsAreUnbound)
{
    common::ReleaseTrustFunctions();
    EXPECT_FALSE(IsSignedByMaker(signing("sha256.exe")));
    // Also needed for what runs later: TearDown may release the functions but never binds them, so
    // a test that released them must bind them again.
    common::BindTrustFunctions();
    EXPECT_TRUE(IsSignedByMaker(signing("sha256.exe")));
}

TEST_F(DigiSign, RootsComeFromTheTrustFolder)
{
    // No folder: the test root is in no system bundle.
    winapi::setTrustFolder(QString());
    // A new object for this check, so no earlier verification can supply the answer.
    EXPECT_EQ([] { TDigiSign d; d.setFileName(signing("sha256.exe")); return d.TrustStatus(); }(),
              winapi::trustUntrustedRoot);

    // A DER certificate in a .crt file counts as well as PEM.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile pem(signing("trust/root.pem"));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    QByteArray body = pem.readAll();
    // Cuts the PEM text down to its Base64 body: first the BEGIN line goes, then everything from
    // the END line on. Decoding skips the line breaks and leaves the DER bytes.
    body = body.mid(body.indexOf('\n') + 1);
    body = body.left(body.indexOf("-----END"));
    QFile der(dir.filePath(QStringLiteral("root.crt")));
    ASSERT_TRUE(der.open(QIODevice::WriteOnly));
    der.write(QByteArray::fromBase64(body));
    // Closing writes the bytes to disk before the folder is searched for roots.
    der.close();
    // Files of other kinds are not read as certificates.
    QFile::copy(signing("ca/untrusted-root.pem"), dir.filePath(QStringLiteral("untrusted-root.txt")));
    winapi::setTrustFolder(dir.path());
    // The first file passes only if "root.crt" was read. The second would pass if the root in the
    // .txt file had been taken as well.
    EXPECT_TRUE(IsSignedByMaker(signing("sha256.exe")));
    EXPECT_FALSE(IsSignedByMaker(signing("untrusted-root.exe")));
}
