// Authenticode signatures: whether a file carries a valid signature and who signed
// it, as a small tree of signers, their counter-signers and certificate chains.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace winapi {
struct CertificateRecord;
struct SignerRecord;
} // namespace winapi

namespace common {

// A list that owns its items, indexed like the class library's collections: a bad
// index raises EListError.
template <class T>
class OwningCollection
{
public:
    int Count() const { return int(FItems.size()); }
    T *Items(int index) const;
    T *operator[](int index) const { return Items(index); }
    void Clear() { FItems.clear(); }

protected:
    T *append(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

// Hexadecimal text of signature data: every byte as two upper-case digits and a blank.
QString HexText(const QByteArray &bytes);

// Binds the trust-verification functions (a start-up step). The platform offers
// trust verification here, so they are always bound.
void BindTrustFunctions();
// Forgets the bound functions, as at program end; verification then answers untrusted.
void ReleaseTrustFunctions();
bool TrustFunctionsBound();

} // namespace common

// One certificate of a signer's chain.
class TCertificate
{
public:
    explicit TCertificate(const winapi::CertificateRecord &certificate);

    const QString &Issuer() const { return FIssuer; }
    const QString &Subject() const { return FSubject; }
    const QString &Email() const { return FEmail; }
    const QDateTime &ValidFrom() const { return FValidFrom; }
    const QDateTime &ValidTo() const { return FValidTo; }
    const QString &SerialNumber() const { return FSerialNumber; }
    int Version() const { return FVersion; }
    const QString &SignatureAlgorithm() const { return FSignatureAlgorithm; }
    const QString &SubjectPublicKey() const { return FSubjectPublicKey; }

private:
    QString FIssuer;
    QString FSubject;
    QString FEmail;
    QDateTime FValidFrom; // local time
    QDateTime FValidTo;   // local time
    QString FSerialNumber;
    int FVersion = 0;
    QString FSignatureAlgorithm;
    QString FSubjectPublicKey;
};

// A signer's certificate chain, the signer's own certificate first.
class TCertificateChain : public common::OwningCollection<TCertificate>
{
public:
    TCertificate *Add(const winapi::CertificateRecord &certificate);
};

class TSignatureList;

// One signer of a verified file, or one counter-signer of a signer.
class TSignature
{
public:
    explicit TSignature(const winapi::SignerRecord &signer);
    ~TSignature();

    const QString &Issuer() const { return FIssuer; }
    const QString &IssuerUniqueID() const { return FIssuerUniqueID; }
    const QString &SerialNumber() const { return FSerialNumber; }
    const QDateTime &SigningTime() const { return FSigningTime; }
    TSignatureList *CounterSignatureList() const { return FCounterSignatureList.get(); }
    TCertificateChain *CertificateChain() const { return FCertificateChain.get(); }
    const QString &HashAlgorithm() const { return FHashAlgorithm; }
    const QString &HashEncryptionAlgorithm() const { return FHashEncryptionAlgorithm; }
    const QString &EncryptedHash() const { return FEncryptedHash; }
    // The subject of the signer's own certificate; empty without a chain.
    QString SignerName() const;
    QString EMail() const;

private:
    QString FIssuer;
    QString FIssuerUniqueID; // never filled
    QString FSerialNumber;
    QDateTime FSigningTime; // local time the signature was verified as of
    std::unique_ptr<TSignatureList> FCounterSignatureList;
    std::unique_ptr<TCertificateChain> FCertificateChain;
    QString FHashAlgorithm;
    QString FHashEncryptionAlgorithm;
    QString FEncryptedHash;
};

class TSignatureList : public common::OwningCollection<TSignature>
{
public:
    TSignature *Add(const winapi::SignerRecord &signer);
};

// One file's verification: writing FileName verifies the file.
class TDigiSign
{
public:
    TDigiSign();
    ~TDigiSign();
    TDigiSign(const TDigiSign &) = delete;
    TDigiSign &operator=(const TDigiSign &) = delete;

    const QString &FileName() const { return FFileName; }
    void setFileName(const QString &fileName);
    bool isTrusted() const { return FIsTrusted; }
    TSignatureList *SignatureList() const { return FSignatureList.get(); }
    bool RevocationCheck() const { return FRevocationCheck; }
    void setRevocationCheck(bool value) { FRevocationCheck = value; }
    // The trust verification's result code of the last verification (0 when trusted).
    uint32_t TrustStatus() const { return FTrustStatus; }

    // True when the last verification trusted the file and some signer's name is
    // ASIGNER, ignoring the case of the letters A to Z.
    bool IsSignedBy(const QString &ASigner) const;

private:
    void Verify();

    QString FFileName;
    bool FIsTrusted = false;
    std::unique_ptr<TSignatureList> FSignatureList;
    bool FRevocationCheck = false;
    uint32_t FTrustStatus = 0;
};

// True when FILENAME (one pair of enclosing quotes allowed) carries a valid
// Authenticode signature whose signer is the maker.
bool IsSignedByMaker(const QString &fileName);
