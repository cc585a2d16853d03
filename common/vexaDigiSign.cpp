/*
 * Verifies a file's signature through functions bound at start-up and, for a trusted file, copies
 * its signers into objects that the TDigiSign owns. Setting the file name runs the verification
 * and replaces the previous result; IsSignedBy then only searches the copied signers. Until
 * BindTrustFunctions has run, and again after ReleaseTrustFunctions, every file counts as
 * untrusted.
 */
#include "vexaDigiSign.h"

#include "Authenticode.h"
#include "SysUtils.h"

#include <atomic>

namespace common {

namespace {

// The trust functions, null until bound at start-up.
struct TrustFunctions
{
    winapi::TrustResult (*verifyTrust)(const QString &) = nullptr;
    QString (*catalogForFile)(const QString &) = nullptr;
};
// Atomic, so that binding or releasing may meet a verification on another thread. Verify loads the
// pointer once, and the table it points to is a constant that is never freed, so a release halfway
// through does no harm to that run.
std::atomic<const TrustFunctions *> gTrustFunctions{nullptr};

const TrustFunctions kPlatformTrustFunctions{
    [](const QString &path) { return winapi::verifyFileTrust(path); },
    &winapi::findCatalogForFile,
};

} // namespace

template <class T>
T *OwningCollection<T>::Items(int index) const
{
    // Checked before the cast below, which would turn -1 into a huge index. In an empty list every
    // index raises.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index)].get();
}

// Items is defined in this file and not in the header, so other files can link only against the
// item types named here; a collection of a new type needs its own line.
template class OwningCollection<TCertificate>;
template class OwningCollection<TSignature>;

// The bytes 0x4A 0x07 give "4A 07 ": three characters a byte, the last blank included.
QString HexText(const QByteArray &bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Plain char may be signed: 0x9F would then be -97, and shifting it would give a negative
        // index into the digits.
        const auto value = static_cast<unsigned char>(byte);
        text += QLatin1Char(kDigits[value >> 4]);
        text += QLatin1Char(kDigits[value & 0x0F]);
        text += QLatin1Char(' ');
    }
    return text;
}

void BindTrustFunctions()
{
    // Every platform this program runs on offers trust verification; tying the
    // binding to a list of known Windows versions would reject every signed file
    // on systems newer than the list.
    gTrustFunctions.store(&kPlatformTrustFunctions);
}

void ReleaseTrustFunctions()
{
    gTrustFunctions.store(nullptr);
}

bool TrustFunctionsBound()
{
    return gTrustFunctions.load() != nullptr;
}

} // namespace common

TCertificate::TCertificate(const winapi::CertificateRecord &certificate)
    : FIssuer(certificate.issuer)
    , FSubject(certificate.subject)
    , FEmail(certificate.email)
    , FValidFrom(certificate.validFrom.toLocalTime())
    , FValidTo(certificate.validTo.toLocalTime())
    , FSerialNumber(common::HexText(certificate.serialNumber))
    , FVersion(certificate.version)
    , FSignatureAlgorithm(certificate.signatureAlgorithm)
    , FSubjectPublicKey(common::HexText(certificate.subjectPublicKey))
{
}

TCertificate *TCertificateChain::Add(const winapi::CertificateRecord &certificate)
{
    return append(std::make_unique<TCertificate>(certificate));
}

TSignature::TSignature(const winapi::SignerRecord &signer)
    : FIssuer(signer.issuer)
    , FSerialNumber(common::HexText(signer.serialNumber))
    , FSigningTime(signer.verifiedAsOf.toLocalTime())
    , FCounterSignatureList(std::make_unique<TSignatureList>())
    , FCertificateChain(std::make_unique<TCertificateChain>())
    , FHashAlgorithm(signer.hashAlgorithm)
    , FHashEncryptionAlgorithm(signer.hashEncryptionAlgorithm)
    , FEncryptedHash(common::HexText(signer.encryptedHash))
{
    for (const winapi::CertificateRecord &certificate : signer.chain)
        FCertificateChain->Add(certificate);
    // Each counter-signer becomes a full TSignature with a chain and counter-signers of its own,
    // so this constructor recurses until a record has none.
    for (const winapi::SignerRecord &counterSigner : signer.counterSigners)
        FCounterSignatureList->Add(counterSigner);
}

// Defined outside the class because TSignatureList is still incomplete there, and the unique_ptr
// needs the complete type to delete the list.
TSignature::~TSignature() = default;

QString TSignature::SignerName() const
{
    // The count is tested first, since Items(0) on an empty chain would raise EListError.
    return FCertificateChain->Count() > 0 ? FCertificateChain->Items(0)->Subject() : QString();
}

QString TSignature::EMail() const
{
    return FCertificateChain->Count() > 0 ? FCertificateChain->Items(0)->Email() : QString();
}

TSignature *TSignatureList::Add(const winapi::SignerRecord &signer)
{
    return append(std::make_unique<TSignature>(signer));
}

TDigiSign::TDigiSign()
    : FSignatureList(std::make_unique<TSignatureList>())
{
}

TDigiSign::~TDigiSign() = default;

void TDigiSign::setFileName(const QString &fileName)
{
    FFileName = fileName;
    Verify();
}

void TDigiSign::Verify()
{
    // The old result goes first, so that each early return below leaves the file untrusted,
    // without signers and with the status for a missing signature.
    FSignatureList->Clear();
    FIsTrusted = false;
    FTrustStatus = winapi::trustNoSignature;

    const common::TrustFunctions *functions = common::gTrustFunctions.load();
    if (!functions || !functions->verifyTrust)
        return;
    // No catalog knows any file here, so the file's own signature is verified.
    // Revocation data cannot be fetched either, so RevocationCheck changes nothing.
    const QString catalog = functions->catalogForFile ? functions->catalogForFile(FFileName) : QString();
    Q_UNUSED(catalog);
    winapi::TrustResult result;
    try {
        result = functions->verifyTrust(FFileName);
    } catch (...) {
        return; // a verification error is an untrusted file, never an error for the caller
    }
    // Kept for an untrusted file too, so that TrustStatus can tell why it was refused; signers are
    // copied only for a trusted one.
    FTrustStatus = result.status;
    if (!result.trusted())
        return;
    for (const winapi::SignerRecord &signer : result.signers)
        FSignatureList->Add(signer);
    // Set last: should copying a signer raise an exception, the file stays untrusted.
    FIsTrusted = true;
}

bool TDigiSign::IsSignedBy(const QString &ASigner) const
{
    if (!FIsTrusted)
        return false;
    // Only A to Z fold: the system compares names with the ANSI case-insensitive rule.
    auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    for (int i = 0; i < FSignatureList->Count(); ++i) {
        const QString name = FSignatureList->Items(i)->SignerName();
        // Names must match as a whole. Equal lengths also keep the index into ASIGNER in range
        // below; "V" and "v" then compare equal, while "É" and "é" do not.
        if (name.size() != ASigner.size())
            continue;
        bool same = true;
        for (qsizetype c = 0; same && c < name.size(); ++c)
            same = fold(name[c]) == fold(ASigner[c]);
        if (same)
            return true;
    }
    return false;
}

bool IsSignedByMaker(const QString &fileName)
{
    QString path = fileName;
    // Only a matching pair is removed: "a.exe" in double quotes loses them, but a name with a
    // quote at one end stays as it is. The length test comes first because front and back need a
    // character, and it keeps a lone quote from counting as a pair.
    if (path.size() >= 2 && path.front() == path.back() && (path.front() == u'"' || path.front() == u'\''))
        path = path.mid(1, path.size() - 2);
    TDigiSign digiSign;
    // Settings come before the file name, because setting the name verifies at once.
    digiSign.setRevocationCheck(false);
    digiSign.setFileName(path);
    return digiSign.IsSignedBy(QStringLiteral("vexa technologies, LLC"));
}
