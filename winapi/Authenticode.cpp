/*
 * Checks the Authenticode signatures embedded in a PE image and reports who signed it.
 * verifyFileTrust finds the certificate table, verifyCertificateTable splits it into PKCS #7
 * messages, and one Verifier checks them in order, descending into nested signatures. The image
 * hash is requested through an ImageCheck callback, so it is computed only for an algorithm that a
 * signature names. Each signature is followed from image digest to signed content, to signed
 * attributes, to the signer's key, to a root. A verified time stamp can move the moment at which
 * the signer's chain is judged. The configured trust folder is process-wide state behind a mutex.
 */
#include "Authenticode.h"

#include "PeImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>

namespace winapi {

namespace {

// Object identifiers of the Authenticode structures OpenSSL has no names for.
constexpr const char *kSpcIndirectData = "1.3.6.1.4.1.311.2.1.4";
constexpr const char *kSpcPeImageData = "1.3.6.1.4.1.311.2.1.15";
constexpr const char *kSpcNestedSignature = "1.3.6.1.4.1.311.2.4.1";
constexpr const char *kRfc3161TimeStamp = "1.3.6.1.4.1.311.3.3.1";
constexpr const char *kCounterSignature = "1.2.840.113549.1.9.6";
constexpr const char *kTstInfo = "1.2.840.113549.1.9.16.1.4";
// A signer allowed this usage signs only for the life of its certificate: a time
// stamp does not extend its signatures.
constexpr const char *kLifetimeSigning = "1.3.6.1.4.1.311.10.3.13";
// RSA keys shorter than this are broken; a chain holding one proves nothing.
constexpr int kMinRsaBits = 1024;

// Table entries of another type are skipped by parseCertificateTable, although their lengths must
// still be valid for the walk to go on.
constexpr uint16_t kCertTypePkcsSignedData = 0x0002;
// Everything the verification reads whole stays below these sizes, so a hostile
// file cannot make it allocate without bound; the image itself is streamed.
constexpr qint64 kMaxCertificateTable = 16 * 1024 * 1024;
// A larger file in the trust folder is passed over silently, and its certificates then take no
// part in chain building.
constexpr qint64 kMaxTrustFile = 4 * 1024 * 1024;
// The PE headers are parsed from at most this many bytes at the start of the file, so headers that
// do not fit in the window make the load fail rather than read on.
constexpr qint64 kHeaderWindow = 1024 * 1024;
constexpr qint64 kHashChunk = 1024 * 1024;
// Bounds on signatures nested in signatures, against loops and blow-ups.
constexpr int kMaxNesting = 4;
// Counts every signature tried, including failed ones, over all entries of one table: the 33rd is
// refused.
constexpr int kMaxSignatures = 32;

// One deleter for all the OpenSSL types used here; the overload is picked by pointer type, so a
// new type held in Owned needs its own line. The STACK_OF(X509) overload frees only the stack and
// not the certificates in it, which is what checkTimeStampToken needs for its borrowed ones. The
// unsigned char overload is for buffers that OpenSSL allocated while encoding.
struct OpenSslFree
{
    void operator()(PKCS7 *p) const { PKCS7_free(p); }
    void operator()(PKCS7_SIGNER_INFO *p) const { PKCS7_SIGNER_INFO_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(X509_STORE *p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX *p) const { X509_STORE_CTX_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
    void operator()(ASN1_OBJECT *p) const { ASN1_OBJECT_free(p); }
    void operator()(TS_TST_INFO *p) const { TS_TST_INFO_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(GENERAL_NAMES *p) const { GENERAL_NAMES_free(p); }
    void operator()(EXTENDED_KEY_USAGE *p) const { EXTENDED_KEY_USAGE_free(p); }
    void operator()(STACK_OF(X509) *p) const { sk_X509_free(p); }
    void operator()(unsigned char *p) const { OPENSSL_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, OpenSslFree>;

// The flag 1 makes OpenSSL accept only the dotted numeric form, so a short or long name is never
// looked up. The result is null if the text cannot be converted.
Owned<ASN1_OBJECT> object(const char *dotted)
{
    return Owned<ASN1_OBJECT>(OBJ_txt2obj(dotted, 1));
}

// A null object, or one that cannot be built from the text, compares as different, so callers may
// pass optional fields unchecked.
bool isObject(const ASN1_OBJECT *obj, const char *dotted)
{
    const auto wanted = object(dotted);
    return obj && wanted && OBJ_cmp(obj, wanted.get()) == 0;
}

QString dottedOid(const ASN1_OBJECT *obj)
{
    if (!obj)
        return {};
    char buffer[128];
    const int length = OBJ_obj2txt(buffer, sizeof buffer, obj, 1);
    // OBJ_obj2txt returns the length the full text needs, even if it did not fit. An identifier of
    // 128 characters or more therefore gives an empty string instead of a truncated one that could
    // pass for another identifier.
    if (length <= 0 || length >= int(sizeof buffer))
        return {};
    return QString::fromLatin1(buffer, length);
}

// Copies the content, so the result outlives the OpenSSL object. Null and empty strings both give
// an empty array. For a bit string these are the data bytes without the leading count of unused
// bits.
QByteArray bytesOf(const ASN1_STRING *s)
{
    if (!s || s->length <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(s->data), s->length);
}

// ---- a minimal DER reader for the one structure OpenSSL does not parse -------

struct DerItem
{
    uint8_t tag = 0;
    const uint8_t *start = nullptr;   // the tag byte
    const uint8_t *content = nullptr; // first content byte
    const uint8_t *end = nullptr;     // one past the content
};

// Reads one tag, length and content at P without passing END. Bytes after the item are allowed:
// callers step to the next sibling by reading again from the returned end. The pointers refer to
// the caller's buffer, which must outlive the item.
std::optional<DerItem> readDer(const uint8_t *p, const uint8_t *end)
{
    if (!p || end - p < 2)
        return std::nullopt;
    DerItem item;
    item.start = p;
    item.tag = p[0];
    if ((item.tag & 0x1F) == 0x1F)
        return std::nullopt; // multi-byte tags do not occur here
    size_t length = p[1];
    p += 2;
    // A set high bit means the low seven bits count the length bytes that follow, most significant
    // first. For 30 82 01 0A the count is 2 and the length 0x010A, or 266. A count of 0 is the
    // indefinite form, which DER forbids, and more than 4 is refused so that the value fits in 32
    // bits.
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        if (count == 0 || count > 4 || size_t(end - p) < count)
            return std::nullopt;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | *p++;
    }
    // Compared as a remaining size, before any pointer is advanced, so a huge length cannot push
    // the end past the buffer.
    if (size_t(end - p) < length)
        return std::nullopt;
    item.content = p;
    item.end = p + length;
    return item;
}

// The parts of SpcIndirectDataContent the verification needs.
struct IndirectData
{
    QByteArray signedBytes; // the content of the outer SEQUENCE: what the message digest covers
    Owned<ASN1_OBJECT> dataType;
    Owned<ASN1_OBJECT> digestAlgorithm;
    QByteArray digest;
};

Owned<ASN1_OBJECT> objectAt(const DerItem &item)
{
    if (item.tag != V_ASN1_OBJECT)
        return nullptr;
    // The decoder expects the whole element, so it is given the tag byte onwards and not just the
    // content.
    const unsigned char *p = item.start;
    return Owned<ASN1_OBJECT>(d2i_ASN1_OBJECT(nullptr, &p, long(item.end - item.start)));
}

std::optional<IndirectData> parseIndirectData(const QByteArray &der)
{
    // Walks the nested elements by hand. Every child is read with its parent's end as the limit,
    // so an inner length cannot reach into a sibling or past the buffer. A missing element or a
    // wrong tag gives nullopt.
    const auto *begin = reinterpret_cast<const uint8_t *>(der.constData());
    const auto outer = readDer(begin, begin + der.size());
    if (!outer || outer->tag != 0x30)
        return std::nullopt;
    // SEQUENCE { SpcAttributeTypeAndOptionalValue, DigestInfo }
    const auto attribute = readDer(outer->content, outer->end);
    if (!attribute || attribute->tag != 0x30)
        return std::nullopt;
    const auto type = readDer(attribute->content, attribute->end);
    // The second element of a sequence begins where the first one ends; the optional value inside
    // the attribute is skipped this way without being read.
    const auto digestInfo = readDer(attribute->end, outer->end);
    if (!type || !digestInfo || digestInfo->tag != 0x30)
        return std::nullopt;
    const auto algorithm = readDer(digestInfo->content, digestInfo->end);
    if (!algorithm || algorithm->tag != 0x30)
        return std::nullopt;
    const auto algorithmOid = readDer(algorithm->content, algorithm->end);
    // Starting at the end of the algorithm sequence steps over any algorithm parameters after its
    // identifier.
    const auto digest = readDer(algorithm->end, digestInfo->end);
    if (!algorithmOid || !digest || digest->tag != V_ASN1_OCTET_STRING)
        return std::nullopt;

    // Everything is copied out of DER here, so the result does not depend on the caller's array.
    IndirectData data;
    data.signedBytes = QByteArray(reinterpret_cast<const char *>(outer->content),
                                  qsizetype(outer->end - outer->content));
    data.dataType = objectAt(*type);
    data.digestAlgorithm = objectAt(*algorithmOid);
    data.digest = QByteArray(reinterpret_cast<const char *>(digest->content),
                             qsizetype(digest->end - digest->content));
    if (!data.dataType || !data.digestAlgorithm)
        return std::nullopt;
    return data;
}

// The digests accepted for signatures; MD5 and unknown ones are refused.
const EVP_MD *acceptedDigest(const ASN1_OBJECT *obj)
{
    // Used for the image digest, the signer's digest and the time stamp's imprint alike, so an
    // algorithm added here becomes acceptable in all three places. A null object takes the default
    // branch.
    switch (obj ? OBJ_obj2nid(obj) : NID_undef) {
    case NID_sha1: return EVP_sha1();
    case NID_sha256: return EVP_sha256();
    case NID_sha384: return EVP_sha384();
    case NID_sha512: return EVP_sha512();
    default: return nullptr;
    }
}

QByteArray digestOf(const EVP_MD *md, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), out, &length, md, nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

// Returns nullopt for a null or unreadable time, so callers can tell it from a real one.
std::optional<time_t> timeOf(const ASN1_TIME *t)
{
    struct tm tm = {};
    // The null test must come first: ASN1_TIME_to_tm given null succeeds with the current time,
    // which would make a missing date look like now.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return std::nullopt;
    // The broken-down time is in UTC; mktime would shift it by the local time zone.
    return timegm(&tm);
}

QDateTime utc(time_t t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

// ---- names as Windows' certificate-name functions give them -------------------

QString entryValue(const X509_NAME_ENTRY *entry)
{
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A negative length is a failed conversion. Zero is a valid empty value and goes on, because
    // its buffer still has to be released.
    if (length < 0)
        return {};
    Owned<unsigned char> guard(utf8);
    return QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
}

// Separates an attribute that is absent (nullopt) from one that is present but empty. Searching
// from -1 starts at the first entry, so of several with the same type the first in encoded order
// wins.
std::optional<QString> firstValue(const X509_NAME *name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return std::nullopt;
    return entryValue(X509_NAME_get_entry(name, index));
}

// Takes the first e-mail entry of the alternative name extension and ignores other kinds such as
// DNS names. A certificate without the extension, or with one that cannot be decoded, gives an
// empty string.
QString alternativeEmail(X509 *cert, int extensionNid)
{
    Owned<GENERAL_NAMES> names(
        static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, extensionNid, nullptr, nullptr)));
    if (!names)
        return {};
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_EMAIL)
            return QString::fromLatin1(bytesOf(name->d.rfc822Name));
    }
    return {};
}

// Tries common name, organizational unit, organization and e-mail in the name itself, then the
// e-mail in the alternative name, then whatever entry comes first. The loop tests for presence and
// not for text, so a common name that is present but empty is returned as it is and ends the
// search.
QString simpleDisplayName(X509 *cert, bool issuer)
{
    const X509_NAME *name = issuer ? X509_get_issuer_name(cert) : X509_get_subject_name(cert);
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                    NID_pkcs9_emailAddress})
        if (const auto value = firstValue(name, nid))
            return *value;
    const QString email = alternativeEmail(cert, issuer ? NID_issuer_alt_name : NID_subject_alt_name);
    if (!email.isEmpty())
        return email;
    if (X509_NAME_entry_count(name) > 0)
        return entryValue(X509_NAME_get_entry(name, 0));
    return {};
}

// Looks in the opposite order to simpleDisplayName: the alternative name comes before the e-mail
// attribute of the subject.
QString emailName(X509 *cert)
{
    const QString email = alternativeEmail(cert, NID_subject_alt_name);
    if (!email.isEmpty())
        return email;
    return firstValue(X509_get_subject_name(cert), NID_pkcs9_emailAddress).value_or(QString());
}

// The values of a name without labels, relative names separated by ", " and the
// parts of a multi-valued one by " + "; values that would read ambiguously are quoted.
QString simpleNameString(const X509_NAME *name)
{
    QString text;
    // Entries that belong to one relative name share a set number. With values A, B and C in sets
    // 0, 0 and 1 the text becomes A + B, C. The entries keep their encoded order and are not
    // reversed.
    int previousSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        QString value = entryValue(entry);
        // The empty test has to stay first, since front and back may not be called on an empty
        // string.
        const bool quote = value.isEmpty() || value.front().isSpace() || value.back().isSpace()
                           || value.contains(QRegularExpression(QStringLiteral("[,+=\"\\n<>#;]")));
        // A quote inside a quoted value is doubled, so the value a"b is written as "a""b" and its
        // end stays recognizable.
        if (quote)
            value = u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
        if (i > 0)
            text += X509_NAME_ENTRY_set(entry) == previousSet ? QStringLiteral(" + ") : QStringLiteral(", ");
        previousSet = X509_NAME_ENTRY_set(entry);
        text += value;
    }
    return text;
}

QByteArray serialBytes(const ASN1_INTEGER *serial)
{
    // The encoded content, leading zero byte included, as the system reports it.
    unsigned char *der = nullptr;
    // Encodes the number and then strips tag and length with readDer. A serial of 0x80 is encoded
    // as 02 02 00 80 and yields 00 80; taking the number's own magnitude instead would lose the
    // zero byte.
    const int length = i2d_ASN1_INTEGER(serial, &der);
    if (length <= 0)
        return {};
    Owned<unsigned char> guard(der);
    const auto item = readDer(der, der + length);
    if (!item)
        return {};
    return QByteArray(reinterpret_cast<const char *>(item->content), qsizetype(item->end - item->content));
}

// Copies what callers see of a certificate, so the record stays valid after the X509 is freed.
// Dates that cannot be read leave their fields at the default.
CertificateRecord certificateRecord(X509 *cert)
{
    CertificateRecord record;
    // The encoded version is zero-based: an X.509 v3 certificate gives 2.
    record.version = int(X509_get_version(cert));
    record.subject = simpleDisplayName(cert, false);
    record.issuer = simpleDisplayName(cert, true);
    record.email = emailName(cert);
    if (const auto from = timeOf(X509_get0_notBefore(cert)))
        record.validFrom = utc(*from);
    if (const auto to = timeOf(X509_get0_notAfter(cert)))
        record.validTo = utc(*to);
    record.serialNumber = serialBytes(X509_get0_serialNumber(cert));
    const X509_ALGOR *algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, cert);
    if (algorithm)
        record.signatureAlgorithm = dottedOid(algorithm->algorithm);
    if (const ASN1_BIT_STRING *key = X509_get0_pubkey_bitstr(cert))
        record.subjectPublicKey = bytesOf(key);
    return record;
}

// Fills only what the signer info itself holds. The chain, the counter-signers and the
// verifiedAsOf time are added later by verifyOne and checkStamper. The issuer is the full name
// string here, unlike the short display name in a CertificateRecord.
SignerRecord signerRecord(PKCS7_SIGNER_INFO *si)
{
    SignerRecord record;
    if (si->issuer_and_serial) {
        record.issuer = simpleNameString(si->issuer_and_serial->issuer);
        record.serialNumber = serialBytes(si->issuer_and_serial->serial);
    }
    if (si->digest_alg)
        record.hashAlgorithm = dottedOid(si->digest_alg->algorithm);
    if (si->digest_enc_alg)
        record.hashEncryptionAlgorithm = dottedOid(si->digest_enc_alg->algorithm);
    record.encryptedHash = bytesOf(si->enc_digest);
    return record;
}

// ---- the verification ----------------------------------------------------------

struct Outcome
{
    // Starts as success, so returning an empty Outcome means that a check passed; every failure
    // has to go through fail with a status and a reason.
    uint32_t status = trustOk;
    QString reason;
    static Outcome fail(uint32_t status, const QString &reason) { return {status, reason}; }
    bool ok() const { return status == trustOk; }
};

// Verifies the signatures of one image. The store, the current time and the signature count are
// shared by all calls on one object, so one Verifier should serve a whole table: a new one per
// entry would restart the count and load the roots again.
class Verifier
{
public:
    Verifier(const TrustSettings &settings, const ImageCheck &imageMatches)
        : FImageMatches(imageMatches)
    {
        // An invalid time in the settings means the system clock. The value is taken once, so
        // every chain without a time stamp is judged at the same moment.
        FNow = settings.now.isValid() ? time_t(settings.now.toSecsSinceEpoch()) : time(nullptr);
        FStore.reset(X509_STORE_new());
        // OpenSSL's own default locations, not one distribution's bundle, so the roots
        // are the ones every other OpenSSL program of the system trusts.
        if (settings.systemRoots)
            X509_STORE_set_default_paths(FStore.get());
        if (!settings.trustFolder.isEmpty())
            loadTrustFolder(settings.trustFolder);
        // The PEM loop in loadTrustFolder ends by failing to find another certificate, which
        // leaves an entry in OpenSSL's error queue for this thread.
        ERR_clear_error();
    }

    // Verifies one SignedData and, below it, the signatures nested in it. The
    // outcome is the outer signature's; every signature that verifies adds its signer.
    Outcome verifySignature(PKCS7 *p7, int depth, std::vector<SignerRecord> &signers)
    {
        if (++FSignatureCount > kMaxSignatures)
            return Outcome::fail(trustBadMessage, QStringLiteral("too many signatures"));
        // Filled step by step and moved to the results only on success, so a record left
        // half-filled by a failed check goes no further.
        SignerRecord record;
        PKCS7_SIGNER_INFO *si = nullptr;
        const Outcome outcome = verifyOne(p7, record, si);
        if (outcome.ok())
            signers.push_back(std::move(record));
        // verifyOne sets the signer before most of its checks, so nested signatures are also tried
        // when the outer one failed, for instance on an unsupported digest. Top-level signatures
        // have depth 0 and the deepest ones verified have depth 4.
        if (si && depth < kMaxNesting) {
            for (const ASN1_TYPE *value : attributeValues(si->unauth_attr, kSpcNestedSignature)) {
                if (value->type != V_ASN1_SEQUENCE)
                    continue;
                // An ASN1_TYPE of kind SEQUENCE holds the complete element with tag and length, so
                // it can go to the decoder as it is.
                const unsigned char *p = value->value.sequence->data;
                Owned<PKCS7> nested(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
                // The outcome is dropped on purpose: a nested signature adds its signer when it
                // verifies and changes nothing about the outer result when it does not.
                if (nested)
                    verifySignature(nested.get(), depth + 1, signers);
            }
        }
        ERR_clear_error();
        return outcome;
    }

private:
    void loadTrustFolder(const QString &folder)
    {
        const QFileInfoList files = QDir(folder).entryInfoList(
            {QStringLiteral("*.pem"), QStringLiteral("*.crt")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &info : files) {
            QFile file(info.filePath());
            if (info.size() > kMaxTrustFile || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            Owned<BIO> bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
            int added = 0;
            // Reads every certificate of a bundle. The store takes its own reference when one is
            // added, so the reference obtained here has to be released each time.
            while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(FStore.get(), cert);
                X509_free(cert);
                ++added;
            }
            // No PEM certificate was found, so the same bytes are tried as a single DER one. A
            // file that is neither adds nothing and does not stop the loading.
            if (added == 0) { // a DER certificate
                const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
                Owned<X509> cert(d2i_X509(nullptr, &p, long(bytes.size())));
                if (cert)
                    X509_STORE_add_cert(FStore.get(), cert.get());
            }
        }
    }

    // Collects the values of all attributes with this identifier, including several values in one
    // attribute. A null attribute stack has a count of -1, so the loop does not run and the result
    // is empty. The pointers belong to the signer info and must not outlive it.
    static std::vector<const ASN1_TYPE *> attributeValues(const STACK_OF(X509_ATTRIBUTE) *attributes,
                                                         const char *dotted)
    {
        std::vector<const ASN1_TYPE *> values;
        const auto wanted = object(dotted);
        for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
            X509_ATTRIBUTE *attribute = sk_X509_ATTRIBUTE_value(attributes, i);
            if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attribute), wanted.get()) != 0)
                continue;
            for (int v = 0; v < X509_ATTRIBUTE_count(attribute); ++v)
                if (const ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(attribute, v))
                    values.push_back(value);
        }
        return values;
    }

    // The embedded content of a SignedData whose content type is DOTTED.
    static std::optional<QByteArray> embeddedContent(PKCS7 *p7, const char *dotted, int asn1Type)
    {
        // Also establishes that this is a SignedData with its parts present, which the later
        // direct uses of d.sign in verifyOne and checkTimeStampToken rely on.
        if (!p7 || !PKCS7_type_is_signed(p7) || !p7->d.sign || !p7->d.sign->contents)
            return std::nullopt;
        PKCS7 *contents = p7->d.sign->contents;
        if (!isObject(contents->type, dotted) || !contents->d.other || contents->d.other->type != asn1Type)
            return std::nullopt;
        // For a SEQUENCE these bytes include its tag and length, as parseIndirectData expects; for
        // an OCTET STRING they are just the content, which is the encoded TSTInfo.
        return bytesOf(contents->d.other->value.asn1_string);
    }

    // Returns a borrowed pointer, or null when there is no signer or more than one. With several
    // signers it would be unclear whose verdict applies.
    static PKCS7_SIGNER_INFO *onlySigner(PKCS7 *p7)
    {
        STACK_OF(PKCS7_SIGNER_INFO) *infos = PKCS7_get_signer_info(p7);
        return sk_PKCS7_SIGNER_INFO_num(infos) == 1 ? sk_PKCS7_SIGNER_INFO_value(infos, 0) : nullptr;
    }

    // Searches the stacks in the order given and returns the first match by issuer and serial
    // number, so the caller's order is a preference. The certificate is borrowed from its stack.
    static X509 *findCertificate(const PKCS7_SIGNER_INFO *si, std::initializer_list<STACK_OF(X509) *> stacks)
    {
        if (!si->issuer_and_serial)
            return nullptr;
        for (STACK_OF(X509) *certs : stacks)
            if (certs)
                if (X509 *cert = X509_find_by_issuer_and_serial(certs, si->issuer_and_serial->issuer,
                                                                si->issuer_and_serial->serial))
                    return cert;
        return nullptr;
    }

    // The signer's authenticated attributes must name CONTENT's type (when
    // CONTENTTYPE is given) and digest, and carry a valid signature of the signer.
    static Outcome checkSignerInfo(PKCS7_SIGNER_INFO *si, X509 *cert, const QByteArray &content,
                                   const char *contentType)
    {
        // The links are checked in sequence: CONTENT must hash to the messageDigest attribute, and
        // the attributes holding that digest must carry the signer's signature. The same digest
        // algorithm serves both steps.
        const EVP_MD *md = acceptedDigest(si->digest_alg ? si->digest_alg->algorithm : nullptr);
        if (!md)
            return Outcome::fail(trustBadMessage, QStringLiteral("unsupported digest algorithm"));
        // Without signed attributes there would be no messageDigest to tie the signature to the
        // content, so the plain PKCS #7 form without them is refused.
        if (sk_X509_ATTRIBUTE_num(si->auth_attr) <= 0)
            return Outcome::fail(trustBadMessage, QStringLiteral("no authenticated attributes"));
        if (contentType) {
            const ASN1_TYPE *type = PKCS7_get_signed_attribute(si, NID_pkcs9_contentType);
            if (!type || type->type != V_ASN1_OBJECT || !isObject(type->value.object, contentType))
                return Outcome::fail(trustBadMessage, QStringLiteral("wrong content type attribute"));
        }
        const ASN1_OCTET_STRING *messageDigest = PKCS7_digest_from_attributes(si->auth_attr);
        if (!messageDigest || bytesOf(messageDigest) != digestOf(md, content))
            return Outcome::fail(trustBadDigest, QStringLiteral("signed content does not match its digest"));
        // Success therefore implies a certificate that is not null; verifyOne,
        // checkCounterSignature and checkTimeStampToken use theirs afterwards without testing it.
        if (!cert)
            return Outcome::fail(trustNoSignature, QStringLiteral("signer certificate missing"));

        // In the message the attributes carry an implicit context tag, but the signature covers
        // them encoded as a SET OF. PKCS7_ATTR_VERIFY writes that tag and keeps the order in which
        // they were received; sorting them again could change the bytes and break a good
        // signature.
        unsigned char *encoded = nullptr;
        const int length = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE *>(si->auth_attr), &encoded,
                                         ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
        if (length <= 0)
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable authenticated attributes"));
        Owned<unsigned char> guard(encoded);
        Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
        EVP_PKEY *key = X509_get0_pubkey(cert);
        if (!ctx || !key || !si->enc_digest
            || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1
            || EVP_DigestVerify(ctx.get(), si->enc_digest->data, size_t(si->enc_digest->length), encoded,
                                size_t(length)) != 1)
            return Outcome::fail(trustBadSignature, QStringLiteral("the signer's signature does not verify"));
        return {};
    }

    // Builds CERT's chain to a trusted root as of AT and checks that every
    // certificate that restricts its usage allows USAGE (an XKU_ flag).
    Outcome checkChain(X509 *cert, STACK_OF(X509) *untrusted, time_t at, uint32_t usage,
                       std::vector<CertificateRecord> &chain)
    {
        Owned<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
        if (!ctx || X509_STORE_CTX_init(ctx.get(), FStore.get(), cert, untrusted) != 1)
            return Outcome::fail(trustChaining, QStringLiteral("cannot set up chain building"));
        // Validity periods are compared with AT and not with the clock, which is how a time stamp
        // keeps an expired certificate usable.
        X509_STORE_CTX_set_time(ctx.get(), 0, at);
        if (X509_verify_cert(ctx.get()) != 1) {
            const int error = X509_STORE_CTX_get_error(ctx.get());
            const QString reason = QString::fromLatin1(X509_verify_cert_error_string(error));
            // Sorts OpenSSL's errors into three statuses: outside the validity period, no path to
            // a known root, and everything else. The reason keeps the original text.
            switch (error) {
            case X509_V_ERR_CERT_HAS_EXPIRED:
            case X509_V_ERR_CERT_NOT_YET_VALID:
                return Outcome::fail(trustExpired, reason);
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
                return Outcome::fail(trustUntrustedRoot, reason);
            default:
                return Outcome::fail(trustChaining, reason);
            }
        }
        // The chain runs from the signer at index 0 to the root and is owned by the context, so
        // each link is copied into a record. A failure midway leaves CHAIN partly filled; the
        // callers then discard the record it belongs to.
        STACK_OF(X509) *built = X509_STORE_CTX_get0_chain(ctx.get());
        for (int i = 0; i < sk_X509_num(built); ++i) {
            X509 *link = sk_X509_value(built, i);
            if (hasWeakKey(link))
                return Outcome::fail(trustCertSignature,
                                     QStringLiteral("an RSA key shorter than %1 bits in the chain").arg(kMinRsaBits));
            // The usage bits count only when the extension is present, so an unrestricted
            // certificate passes here; checkStamper adds the stricter rule for time stampers. The
            // test covers every link, so a restricted intermediate also limits what is issued
            // below it.
            if ((X509_get_extension_flags(link) & EXFLAG_XKUSAGE)
                && !(X509_get_extended_key_usage(link) & (usage | XKU_ANYEKU)))
                return Outcome::fail(trustWrongUsage, QStringLiteral("certificate not meant for this use"));
            // Applies to the signer alone, since the other links sign certificates. Without a key
            // usage extension OpenSSL reports all bits set, and the test passes.
            if (i == 0 && !(X509_get_key_usage(link) & KU_DIGITAL_SIGNATURE))
                return Outcome::fail(trustWrongUsage, QStringLiteral("signer key not meant for signatures"));
            chain.push_back(certificateRecord(link));
        }
        return {};
    }

    static bool hasWeakKey(X509 *cert)
    {
        EVP_PKEY *key = X509_get0_pubkey(cert);
        if (!key)
            return false;
        // Only RSA sizes are compared with the limit: an elliptic curve key of 256 bits is not
        // measured on the same scale. An RSA key of exactly 1024 bits passes, one of 1023 does
        // not.
        const int type = EVP_PKEY_get_base_id(key);
        return (type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS) && EVP_PKEY_get_bits(key) < kMinRsaBits;
    }

    // Compares identifiers directly because the usage has no XKU_ flag. A certificate without the
    // extension gives false, and so does one that lists only the general any-usage identifier.
    static bool allowsUsage(X509 *cert, const char *dotted)
    {
        Owned<EXTENDED_KEY_USAGE> usages(
            static_cast<EXTENDED_KEY_USAGE *>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)));
        for (int i = 0; usages && i < sk_ASN1_OBJECT_num(usages.get()); ++i)
            if (isObject(sk_ASN1_OBJECT_value(usages.get(), i), dotted))
                return true;
        return false;
    }

    // The stated time together with the signer that vouches for it. The time must be set before
    // checkStamper runs, because the stamper's chain is judged as of that time.
    struct TimeStamp
    {
        time_t time = 0;
        SignerRecord signer;
    };

    // The time stamper's own certificate must name time stamping: a certificate free
    // of usage restrictions is no time-stamping authority.
    Outcome checkStamper(X509 *cert, STACK_OF(X509) *untrusted, TimeStamp &stamp)
    {
        Outcome outcome = checkChain(cert, untrusted, stamp.time, XKU_TIMESTAMP, stamp.signer.chain);
        if (!outcome.ok())
            return outcome;
        // checkChain also lets through a certificate without the extension and one that allows any
        // usage, so the explicit time-stamping bit is required here.
        if (!(X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(cert) & XKU_TIMESTAMP))
            return Outcome::fail(trustWrongUsage, QStringLiteral("the time stamper is not meant for time stamps"));
        stamp.signer.verifiedAsOf = utc(stamp.time);
        return {};
    }

    // An Authenticode counter-signature over SIGNATURE; its signing time is the time stamp.
    Outcome checkCounterSignature(const ASN1_TYPE *value, const QByteArray &signature,
                                  STACK_OF(X509) *outerCerts, TimeStamp &stamp)
    {
        if (value->type != V_ASN1_SEQUENCE)
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable counter-signature"));
        const unsigned char *p = value->value.sequence->data;
        Owned<PKCS7_SIGNER_INFO> csi(d2i_PKCS7_SIGNER_INFO(nullptr, &p, value->value.sequence->length));
        if (!csi)
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable counter-signature"));
        // The attribute holds a bare signer info without certificates, so the stamper's
        // certificate has to be among those of the signature it stamps.
        X509 *cert = findCertificate(csi.get(), {outerCerts});
        // The content being signed is the signature value itself, which ties the stamp to this one
        // signature. No content type is demanded, hence the null.
        Outcome outcome = checkSignerInfo(csi.get(), cert, signature, nullptr);
        if (!outcome.ok())
            return outcome;
        // The time is read only after checkSignerInfo succeeded and comes from the signed
        // attributes, so the stamper's signature covers it.
        const ASN1_TYPE *when = PKCS7_get_signed_attribute(csi.get(), NID_pkcs9_signingTime);
        std::optional<time_t> time;
        // Both time types share one string structure inside the union, so timeOf can read either
        // through the same member.
        if (when && (when->type == V_ASN1_UTCTIME || when->type == V_ASN1_GENERALIZEDTIME))
            time = timeOf(when->value.utctime);
        if (!time)
            return Outcome::fail(trustBadMessage, QStringLiteral("the counter-signature has no time"));
        stamp = TimeStamp{*time, signerRecord(csi.get())};
        return checkStamper(cert, outerCerts, stamp);
    }

    // An RFC 3161 token whose message imprint is the digest of SIGNATURE.
    Outcome checkTimeStampToken(const ASN1_TYPE *value, const QByteArray &signature,
                                STACK_OF(X509) *outerCerts, TimeStamp &stamp)
    {
        if (value->type != V_ASN1_SEQUENCE)
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable time-stamp token"));
        const unsigned char *p = value->value.sequence->data;
        Owned<PKCS7> token(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
        const auto tstInfo = embeddedContent(token.get(), kTstInfo, V_ASN1_OCTET_STRING);
        PKCS7_SIGNER_INFO *tsi = tstInfo ? onlySigner(token.get()) : nullptr;
        if (!tsi)
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable time-stamp token"));
        const auto *q = reinterpret_cast<const unsigned char *>(tstInfo->constData());
        Owned<TS_TST_INFO> info(d2i_TS_TST_INFO(nullptr, &q, long(tstInfo->size())));
        if (!info)
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable time-stamp information"));
        TS_MSG_IMPRINT *imprint = TS_TST_INFO_get_msg_imprint(info.get());
        // The imprint has its own digest algorithm, which may differ from the one the token's
        // signer uses. A missing imprint leaves MD null, and the test below then stops before
        // touching the imprint.
        const X509_ALGOR *imprintAlgorithm = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
        const EVP_MD *md = imprintAlgorithm ? acceptedDigest(imprintAlgorithm->algorithm) : nullptr;
        if (!md || bytesOf(TS_MSG_IMPRINT_get_msg(imprint)) != digestOf(md, signature))
            return Outcome::fail(trustBadDigest, QStringLiteral("the time stamp is for another signature"));
        STACK_OF(X509) *tokenCerts = token->d.sign->cert;
        // The token's own certificates are preferred, with those of the outer signature as a
        // fallback.
        X509 *cert = findCertificate(tsi, {tokenCerts, outerCerts});
        Outcome outcome = checkSignerInfo(tsi, cert, *tstInfo, kTstInfo);
        if (!outcome.ok())
            return outcome;
        const auto time = timeOf(TS_TST_INFO_get_time(info.get()));
        if (!time)
            return Outcome::fail(trustBadMessage, QStringLiteral("the time stamp has no time"));
        // Chain building takes a single stack, so both sets are joined. The stack only borrows the
        // certificates; TOKEN and the outer message still own them and outlive this call.
        Owned<STACK_OF(X509)> untrusted(sk_X509_new_null());
        for (STACK_OF(X509) *certs : {tokenCerts, outerCerts})
            for (int i = 0; i < sk_X509_num(certs); ++i)
                sk_X509_push(untrusted.get(), sk_X509_value(certs, i));
        stamp = TimeStamp{*time, signerRecord(tsi)};
        return checkStamper(cert, untrusted.get(), stamp);
    }

    // The time stamps on SI, of either form, over SI's signature value. Every one
    // present must verify: one that does not fails the signature rather than leaving
    // it to be judged without, since a forged or foreign stamp shows tampering.
    // STAMP receives the first.
    Outcome checkTimeStamps(PKCS7 *p7, PKCS7_SIGNER_INFO *si, std::optional<TimeStamp> &stamp)
    {
        // Both forms of time stamp cover these bytes and not the image, so a stamp copied from
        // another signature fails its digest check.
        const QByteArray signature = bytesOf(si->enc_digest);
        STACK_OF(X509) *outerCerts = p7->d.sign->cert;
        using Check = Outcome (Verifier::*)(const ASN1_TYPE *, const QByteArray &, STACK_OF(X509) *, TimeStamp &);
        // The order matters when both forms are present: counter-signatures are checked first, so
        // one of them becomes the reported stamp. Any others must still verify but are then
        // dropped.
        const std::pair<const char *, Check> forms[] = {
            {kCounterSignature, &Verifier::checkCounterSignature},
            {kRfc3161TimeStamp, &Verifier::checkTimeStampToken},
        };
        for (const auto &[dotted, check] : forms) {
            for (const ASN1_TYPE *value : attributeValues(si->unauth_attr, dotted)) {
                TimeStamp found;
                const Outcome outcome = (this->*check)(value, signature, outerCerts, found);
                if (!outcome.ok())
                    return Outcome::fail(trustTimeStamp,
                                         QStringLiteral("the time stamp does not verify: %1").arg(outcome.reason));
                // STAMP stays empty when there are no time stamps, which counts as success here
                // and leaves the current time in force.
                if (!stamp)
                    stamp = std::move(found);
            }
        }
        return {};
    }

    Outcome verifyOne(PKCS7 *p7, SignerRecord &record, PKCS7_SIGNER_INFO *&si)
    {
        const auto indirectBytes = embeddedContent(p7, kSpcIndirectData, V_ASN1_SEQUENCE);
        if (!indirectBytes)
            return Outcome::fail(trustBadMessage, QStringLiteral("not an Authenticode signature"));
        // Written to the caller's variable at once, so verifySignature can look for nested
        // signatures whatever the following checks decide.
        si = onlySigner(p7);
        if (!si)
            return Outcome::fail(trustBadMessage, QStringLiteral("a signature must have exactly one signer"));
        const auto indirect = parseIndirectData(*indirectBytes);
        if (!indirect || !isObject(indirect->dataType.get(), kSpcPeImageData))
            return Outcome::fail(trustBadMessage, QStringLiteral("unreadable signed image description"));
        const EVP_MD *imageMd = acceptedDigest(indirect->digestAlgorithm.get());
        if (!imageMd)
            return Outcome::fail(trustBadMessage, QStringLiteral("unsupported image digest algorithm"));
        // The callback receives OpenSSL's name for the algorithm and the digest that the signature
        // claims; it computes or looks up the real one.
        if (!FImageMatches(EVP_MD_get0_name(imageMd), indirect->digest))
            return Outcome::fail(trustBadDigest, QStringLiteral("the file was changed after signing"));

        X509 *cert = findCertificate(si, {p7->d.sign->cert});
        // The signed content is the inside of the sequence, without its tag and length, because
        // PKCS #7 leaves those out of the message digest.
        Outcome outcome = checkSignerInfo(si, cert, indirect->signedBytes, kSpcIndirectData);
        if (!outcome.ok())
            return outcome;

        // Must precede the steps below: this assignment replaces the whole record, and a later one
        // would erase counter-signers, time and chain.
        record = signerRecord(si);
        std::optional<TimeStamp> stamp;
        outcome = checkTimeStamps(p7, si, stamp);
        if (!outcome.ok())
            return outcome;
        // Without a stamp the chain must be valid now. Take a certificate valid in years 1 to 3
        // and a file checked in year 5: unstamped it is expired, stamped in year 2 it is judged as
        // of year 2 and passes, and with the lifetime-signing usage it is judged in year 5 and
        // fails despite the stamp.
        time_t at = FNow;
        if (stamp) {
            if (!allowsUsage(cert, kLifetimeSigning))
                at = stamp->time;
            record.counterSigners.push_back(std::move(stamp->signer));
        }
        record.verifiedAsOf = utc(at);
        return checkChain(cert, p7->d.sign->cert, at, XKU_CODE_SIGN, record.chain);
    }

    ImageCheck FImageMatches;
    // Holds the roots for code signers and time stampers alike; a root added for one is accepted
    // for the other.
    Owned<X509_STORE> FStore;
    time_t FNow = 0;
    // Never reset, so the limit applies to nested and top-level signatures together.
    int FSignatureCount = 0;
};

QMutex gSettingsLock;
QString gTrustFolder;
// Tells an empty folder that was set on purpose from one never set: the first turns the folder
// off, the second falls back to the default beside the program.
bool gTrustFolderSet = false;

} // namespace

TrustSettings defaultTrustSettings()
{
    TrustSettings settings;
    settings.trustFolder = trustFolder();
    settings.systemRoots = true;
    return settings;
}

// Affects settings obtained from defaultTrustSettings afterwards; a TrustSettings that already
// exists keeps its own copy of the folder.
void setTrustFolder(const QString &folder)
{
    QMutexLocker lock(&gSettingsLock);
    gTrustFolder = folder;
    gTrustFolderSet = true;
}

QString trustFolder()
{
    // The mutex is not recursive, so this must not be called by code that already holds it.
    QMutexLocker lock(&gSettingsLock);
    if (gTrustFolderSet)
        return gTrustFolder;
    // The program's own trust folder; before a QCoreApplication exists there is none.
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::applicationDirPath() + QStringLiteral("/trust");
}

QString findCatalogForFile(const QString &)
{
    return {};
}

// Splits the table into the contents of its PKCS #7 entries, in file order. One damaged entry
// fails the whole table, because the position of the next depends on its length. An empty table
// gives an empty list and no error.
std::optional<std::vector<QByteArray>> parseCertificateTable(const QByteArray &table, QString *error)
{
    std::vector<QByteArray> entries;
    const uint64_t size = uint64_t(table.size());
    uint64_t offset = 0;
    while (offset < size) {
        const auto length = readLe32(table, offset);
        const auto revision = readLe16(table, offset + 4);
        const auto type = readLe16(table, offset + 6);
        // The length includes the eight header bytes, hence the minimum of 8. It is compared with
        // the bytes left, which cannot underflow because the loop keeps the offset below the size.
        if (!length || !revision || !type || *length < 8 || *length > size - offset) {
            if (error)
                *error = QStringLiteral("certificate table entry at %1 is damaged").arg(offset);
            return std::nullopt;
        }
        if (*type == kCertTypePkcsSignedData)
            entries.push_back(table.mid(qsizetype(offset + 8), qsizetype(*length - 8)));
        // Entries start on eight-byte boundaries.
        offset += (uint64_t(*length) + 7) & ~uint64_t(7);
    }
    // The last entry may lack its padding: the rounded offset then passes the end and the loop
    // simply stops.
    return entries;
}

TrustResult verifyCertificateTable(const QByteArray &table, const ImageCheck &imageMatches,
                                   const TrustSettings &settings)
{
    // SIGNERS can be filled even when the status is a failure, since a later or nested signature
    // may verify although the first does not. verifyFileTrust clears the list in that case; a
    // direct caller has to look at the status first.
    TrustResult result;
    QString error;
    const auto entries = parseCertificateTable(table, &error);
    if (!entries) {
        result.status = trustBadMessage;
        result.reason = error;
        return result;
    }
    if (entries->empty()) {
        result.status = trustNoSignature;
        result.reason = QStringLiteral("no signature in the certificate table");
        return result;
    }
    Verifier verifier(settings, imageMatches);
    bool primary = true;
    for (const QByteArray &entry : *entries) {
        const auto *p = reinterpret_cast<const unsigned char *>(entry.constData());
        Owned<PKCS7> p7(d2i_PKCS7(nullptr, &p, long(entry.size())));
        // An entry that cannot be decoded still counts as the first signature, so a readable one
        // after it does not rescue the result.
        Outcome outcome = p7 ? verifier.verifySignature(p7.get(), 0, result.signers)
                             : Outcome::fail(trustBadMessage, QStringLiteral("unreadable signature"));
        // Like Windows, the first signature decides; later ones only add signers.
        if (primary) {
            result.status = outcome.status;
            result.reason = outcome.reason;
            primary = false;
        }
    }
    ERR_clear_error();
    return result;
}

// Returns the digests in the order of NAMES. An empty result signals a failure, and the message
// goes to ERROR if one is given.
std::vector<QByteArray> authenticodeImageDigests(const QString &path, const std::vector<QByteArray> &names,
                                                 QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return authenticodeImageDigests(file, names, error);
}

std::vector<QByteArray> authenticodeImageDigests(QIODevice &file, const std::vector<QByteArray> &names,
                                                 QString *error)
{
    auto failWith = [&](const QString &message) {
        if (error)
            *error = message;
        return std::vector<QByteArray>();
    };
    // The position of the device is reset here and again before hashing, so callers may pass a
    // file they have already read from.
    if (!file.seek(0))
        return failWith(file.errorString());
    const qint64 size = file.size();
    PeImage image;
    if (!image.load(file.read(std::min(size, kHeaderWindow))))
        return failWith(image.errorString());

    // Authenticode leaves out the checksum, the certificate-table entry and the table.
    struct Gap { qint64 from, to; };
    std::vector<Gap> gaps{{qint64(image.checksumOffset()), qint64(image.checksumOffset()) + 4}};
    qint64 end = size;
    // The entry is left out even when it is zero, so that filling it in while signing does not
    // change the digest.
    if (const auto entry = image.dataDirectoryEntryOffset(PeImage::dirSecurity)) {
        gaps.push_back({qint64(*entry), qint64(*entry) + 8});
        const auto table = image.dataDirectory(PeImage::dirSecurity);
        if (table && table->size != 0 && table->address != 0) {
            // For this directory the address is an offset in the file and not a virtual address,
            // so it can be compared with the file size. Hashing stops there, and nothing from the
            // table onwards is read.
            if (qint64(table->address) > size)
                return failWith(QStringLiteral("certificate table lies outside the file"));
            end = qint64(table->address);
        }
    }

    std::vector<Owned<EVP_MD_CTX>> contexts;
    for (const QByteArray &name : names) {
        const EVP_MD *md = EVP_get_digestbyname(name.constData());
        Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
        // Set up before any reading, so an unknown name fails at once. All contexts are then fed
        // in the same pass, and several digests cost one read of the file.
        if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
            return failWith(QStringLiteral("unknown digest %1").arg(QString::fromLatin1(name)));
        contexts.push_back(std::move(ctx));
    }

    if (!file.seek(0))
        return failWith(file.errorString());
    // At least one byte, so the buffer is never empty even when there is nothing to hash.
    std::vector<char> buffer(size_t(std::min(kHashChunk, std::max<qint64>(end, 1))));
    qint64 position = 0;
    while (position < end) {
        const qint64 wanted = std::min<qint64>(qint64(buffer.size()), end - position);
        const qint64 got = file.read(buffer.data(), wanted);
        // A read that ends early is an error even without a device failure; a digest of part of
        // the image must not be returned.
        if (got <= 0)
            return failWith(QStringLiteral("read error: %1").arg(file.errorString()));
        // Hash the chunk's pieces that fall outside every gap.
        qint64 from = position;
        const qint64 to = position + got;
        // With gaps at 300 to 304 and 380 to 388 and a chunk from 0 to 1000, the pieces hashed are
        // 0 to 300, 304 to 380 and 388 to 1000. The gaps need not be sorted, because the nearest
        // start ahead ends the piece.
        while (from < to) {
            qint64 pieceEnd = to;
            bool inGap = false;
            for (const Gap &gap : gaps) {
                if (from >= gap.from && from < gap.to) {
                    // Capped at the end of the chunk: a gap that crosses into the next chunk is
                    // picked up there again, since positions are counted from the start of the
                    // file.
                    from = std::min(gap.to, to);
                    inGap = true;
                    break;
                }
                if (gap.from > from && gap.from < pieceEnd)
                    pieceEnd = gap.from;
            }
            if (inGap)
                continue;
            // Positions are file offsets, so the start of the chunk is subtracted to index the
            // buffer.
            for (auto &ctx : contexts)
                EVP_DigestUpdate(ctx.get(), buffer.data() + (from - position), size_t(pieceEnd - from));
            from = pieceEnd;
        }
        position = to;
    }

    std::vector<QByteArray> digests;
    for (auto &ctx : contexts) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx.get(), out, &length) != 1)
            return failWith(QStringLiteral("digest failed"));
        digests.emplace_back(reinterpret_cast<const char *>(out), int(length));
    }
    return digests;
}

TrustResult verifyFileTrust(const QString &path)
{
    return verifyFileTrust(path, defaultTrustSettings());
}

// Checks the layout of the file first, then the signatures. SIGNERS is filled only when the result
// is trusted.
TrustResult verifyFileTrust(const QString &path, const TrustSettings &settings)
{
    TrustResult result;
    auto fail = [&](uint32_t status, const QString &reason) {
        result.status = status;
        result.reason = reason;
        result.signers.clear();
        return result;
    };

    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return fail(trustFileNotFound, QStringLiteral("file not found"));
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return fail(trustReadFault, QStringLiteral("file cannot be read"));
    const qint64 size = file.size();
    PeImage image;
    if (!image.load(file.read(std::min(size, kHeaderWindow))))
        return fail(trustSubjectFormUnknown, image.errorString());
    const auto directory = image.dataDirectory(PeImage::dirSecurity);
    // An unsigned file ends here with trustNoSignature, before any root certificate is loaded.
    if (!directory || directory->size == 0 || directory->address == 0)
        return fail(trustNoSignature, QStringLiteral("the file has no certificate table"));

    const uint64_t tableStart = directory->address;
    const uint64_t tableEnd = tableStart + directory->size; // 64-bit: cannot wrap
    // A table starting inside the headers is refused because hashing stops where the table begins,
    // which would leave the rest of the headers out of the digest.
    if (tableStart < image.headersEnd() || tableEnd > uint64_t(size)
        || qint64(directory->size) > kMaxCertificateTable)
        return fail(trustBadMessage, QStringLiteral("the certificate table lies outside the file"));
    // Bytes after the table are covered by no signature: refuse them.
    if (tableEnd != uint64_t(size))
        return fail(trustBadDigest, QStringLiteral("data follows the certificate table"));
    if (!file.seek(qint64(tableStart)))
        return fail(trustReadFault, file.errorString());
    const QByteArray table = file.read(qint64(directory->size));
    if (table.size() != qint64(directory->size))
        return fail(trustReadFault, QStringLiteral("the certificate table cannot be read"));
    // Runs when the table is in memory but the image has not been hashed yet, so its effects fall
    // between the two reads.
    if (settings.afterTableRead)
        settings.afterTableRead();

    // Each digest algorithm the signatures name costs one streaming pass; most
    // files need one. The image is read through the same open file as the table:
    // opening the path again could read another file put there in between.
    std::map<QByteArray, QByteArray> digests;
    auto imageMatches = [&](const char *name, const QByteArray &expected) {
        const QByteArray key(name);
        auto found = digests.find(key);
        if (found == digests.end()) {
            const auto computed = authenticodeImageDigests(file, {key});
            // A failed computation is stored as an empty digest, so it is not tried again for the
            // next signature, and the test below never lets an empty digest match.
            found = digests.emplace(key, computed.empty() ? QByteArray() : computed.front()).first;
        }
        return !found->second.isEmpty() && found->second == expected;
    };
    result = verifyCertificateTable(table, imageMatches, settings);
    if (!result.trusted())
        result.signers.clear();
    return result;
}

namespace {

// Takes PEM or DER and tells them apart by the leading dashes, so PEM with any text before its
// first boundary line is tried as DER. Of several PEM certificates only the first is read. Returns
// null if nothing can be decoded and leaves the error queue empty.
Owned<X509> parseCertificate(const QByteArray &certificate)
{
    Owned<X509> cert;
    if (certificate.startsWith("-----")) {
        Owned<BIO> bio(BIO_new_mem_buf(certificate.constData(), int(certificate.size())));
        cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    } else {
        const auto *p = reinterpret_cast<const unsigned char *>(certificate.constData());
        cert.reset(d2i_X509(nullptr, &p, long(certificate.size())));
    }
    ERR_clear_error();
    return cert;
}

} // namespace

// An unreadable certificate gives an empty string, the same as one without any usable name.
QString certificateSimpleDisplayName(const QByteArray &certificate, bool issuer)
{
    const Owned<X509> cert = parseCertificate(certificate);
    return cert ? simpleDisplayName(cert.get(), issuer) : QString();
}

// Gives the complete name with its separators and quoting, where certificateSimpleDisplayName
// picks a single value.
QString certificateSimpleNameString(const QByteArray &certificate, bool issuer)
{
    const Owned<X509> cert = parseCertificate(certificate);
    if (!cert)
        return {};
    return simpleNameString(issuer ? X509_get_issuer_name(cert.get()) : X509_get_subject_name(cert.get()));
}

} // namespace winapi
