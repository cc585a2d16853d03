// Trust verification of Windows executables (the stand-in for WinVerifyTrust):
// reads a PE file's Authenticode signatures, checks them against the image and
// builds each signer's chain to a trusted root, over OpenSSL.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace winapi {

// Result codes of a verification, the values Windows' trust verification answers.
enum TrustStatus : uint32_t {
    trustOk = 0,
    trustFileNotFound = 0x80070002,       // the file does not exist
    trustReadFault = 0x8007001E,          // the file exists but cannot be read
    trustSubjectFormUnknown = 0x800B0003, // not a PE file
    trustNoSignature = 0x800B0100,        // no certificate table or no signature in it
    trustBadMessage = 0x8009200D,         // a certificate table or signature that does not parse
    trustBadDigest = 0x80096010,          // the image or the signed content was changed
    trustBadSignature = 0x80090006,       // the signer's signature does not match its key
    trustCertSignature = 0x80096004,      // a certificate's signature cannot be trusted (key too short)
    trustTimeStamp = 0x80096005,          // a time stamp is present but does not verify
    trustExpired = 0x800B0101,            // a certificate was not valid at the verification time
    trustUntrustedRoot = 0x800B0109,      // the chain ends in a root nobody trusts
    trustChaining = 0x800B010A,           // no chain could be built
    trustWrongUsage = 0x800B0110,         // a certificate is not meant for code signing
};

// One certificate of a chain, as the trust verification reports it.
struct CertificateRecord
{
    int version = 0;              // as stored: 0 for version 1, 2 for version 3
    QString subject;              // simple display name of the subject
    QString issuer;               // simple display name of the issuer
    QString email;                // the subject's e-mail name, empty when none
    QDateTime validFrom;          // UTC
    QDateTime validTo;            // UTC
    QByteArray serialNumber;      // most significant byte first, as encoded
    QString signatureAlgorithm;   // dotted object identifier
    QByteArray subjectPublicKey;  // the public key's bits as stored
};

// One signer (or counter-signer) of a verified signature.
struct SignerRecord
{
    QString issuer;                  // issuer of the signer's certificate, simple name string
    QByteArray serialNumber;         // most significant byte first
    QString hashAlgorithm;           // dotted object identifier of the digest
    QString hashEncryptionAlgorithm; // dotted object identifier of the signature algorithm
    QByteArray encryptedHash;        // the signature value as stored
    QDateTime verifiedAsOf;          // UTC: the time stamp's time, else the verification time
    std::vector<CertificateRecord> chain;     // signer's own certificate first
    std::vector<SignerRecord> counterSigners; // time-stamp signers
};

struct TrustResult
{
    uint32_t status = trustNoSignature;
    QString reason; // why the file is not trusted, for diagnostics
    // The signers of every signature that verified, the primary signature's first.
    std::vector<SignerRecord> signers;
    bool trusted() const { return status == trustOk; }
};

// Where trusted roots come from: the system's roots where OpenSSL keeps them by
// default (SSL_CERT_FILE and SSL_CERT_DIR move them) and every .pem/.crt file of the
// trust folder.
struct TrustSettings
{
    QString trustFolder;
    bool systemRoots = false;
    // Verification time when no valid time stamp is present; now when invalid.
    QDateTime now;
    // Called once the certificate table has been read from the file and before the
    // image is hashed, so a test can change the file at that moment.
    std::function<void()> afterTableRead;
};

// The program's trust folder ("trust" beside the program) and the system's roots.
TrustSettings defaultTrustSettings();
// Settings used by verifyFileTrust(); tests point the trust folder at their own.
void setTrustFolder(const QString &folder);
QString trustFolder();

// Verifies the file at PATH with the settings above. Never throws; a missing,
// unreadable or malformed file answers an untrusted result with a status.
TrustResult verifyFileTrust(const QString &path);
TrustResult verifyFileTrust(const QString &path, const TrustSettings &settings);

// Security catalogs do not exist on this platform: no file is known through one.
QString findCatalogForFile(const QString &path);

// The certificate table of a PE file split into its entries' contents (the
// signed data of each PKCS#7 entry); none when the table is malformed.
std::optional<std::vector<QByteArray>> parseCertificateTable(const QByteArray &table,
                                                             QString *error = nullptr);

// Answers whether the image's digest under the named OpenSSL digest ("SHA256")
// equals the digest a signature carries.
using ImageCheck = std::function<bool(const char *digestName, const QByteArray &signedDigest)>;

// Checks the signatures of a certificate table, asking IMAGEMATCHES about the image
// each signature covers. Exposed so that the parsing can be exercised without a file.
TrustResult verifyCertificateTable(const QByteArray &table, const ImageCheck &imageMatches,
                                   const TrustSettings &settings);

// The Authenticode image digests of the PE file at PATH for each digest name in
// NAMES, computed in one streaming pass. Empty on a read error or a non-PE file.
std::vector<QByteArray> authenticodeImageDigests(const QString &path,
                                                 const std::vector<QByteArray> &names,
                                                 QString *error = nullptr);
// The same from an open file, read from its start.
std::vector<QByteArray> authenticodeImageDigests(QIODevice &file, const std::vector<QByteArray> &names,
                                                 QString *error = nullptr);

// Certificate names as Windows' name functions give them, from a PEM or DER
// certificate (exposed for tests).
// Simple display name: common name, else first unit, else organisation, else e-mail.
QString certificateSimpleDisplayName(const QByteArray &certificate, bool issuer = false);
// Simple name string: the values of every part of the name, without labels.
QString certificateSimpleNameString(const QByteArray &certificate, bool issuer = false);

} // namespace winapi
