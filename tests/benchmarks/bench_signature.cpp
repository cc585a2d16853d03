// Verifies a large signed executable and measures it beside `openssl dgst -sha256` of
// the same file, read in the same run. The file is made here: a fixture executable
// with DISPERSA_BENCH_MB (default 256) MiB of payload appended, signed with the test
// maker key, so the benchmark needs no signing tool.
#include "Authenticode.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

const QString kFixtures = QStringLiteral(DISPERSA_FIXTURES_DIR "/");
constexpr const char *kSpcIndirectData = "1.3.6.1.4.1.311.2.1.4";

// main sets this path and the size below before any benchmark runs. The benchmarks then lower the
// best times, and main reads those for its closing summary. Zero in a best time means that no run
// has been recorded yet.
QString gSignedFile;
qint64 gFileSize = 0;
double gBestVerifySeconds = 0;
double gBestOpenSslSeconds = 0;
// Processor time (user and system) of the best runs: on a busy machine wall time
// mostly measures how often the scheduler let each side run.
double gBestVerifyCpuSeconds = 0;
double gBestOpenSslCpuSeconds = 0;

// Joins whole seconds and microseconds: {2, 500000} gives 2.5.
double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// WHO picks whose time is summed. RUSAGE_SELF covers all threads of this process, while
// RUSAGE_CHILDREN covers only children that have ended and been waited for. Both are running
// totals, so callers subtract a reading taken at the start.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void keepBest(double &best, double value)
{
    // Zero counts as unset, so the first value is always taken. After 0.31, a value of 0.28
    // replaces it and 0.35 leaves it alone.
    if (best == 0 || value < best)
        best = value;
}

// DER of TAG with CONTENT (definite length).
QByteArray der(uint8_t tag, const QByteArray &content)
{
    QByteArray out(1, char(tag));
    const qsizetype n = content.size();
    // Lengths below 128 fit in one byte. Longer ones take a count byte with the top bit set, then
    // the length in big-endian order: 300 is 0x012C, so the bytes are 82 01 2C.
    if (n < 0x80) {
        out += char(n);
    } else {
        QByteArray length;
        for (qsizetype v = n; v > 0; v >>= 8)
            length.prepend(char(v & 0xFF));
        out += char(0x80 | length.size());
        out += length;
    }
    return out + content;
}

QByteArray oid(const char *dotted)
{
    // The 1 makes OpenSSL accept only the dotted numeric form, not a name.
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> obj(OBJ_txt2obj(dotted, 1), ASN1_OBJECT_free);
    unsigned char *buffer = nullptr;
    // Given a null buffer, OpenSSL allocates one that must be released with OPENSSL_free once it
    // has been copied. The bytes already include the tag and length, so callers can join them
    // directly to other DER pieces.
    const int n = i2d_ASN1_OBJECT(obj.get(), &buffer);
    QByteArray out(reinterpret_cast<const char *>(buffer), n);
    OPENSSL_free(buffer);
    return out;
}

// READER is one of OpenSSL's PEM_read functions, and T follows from the type it returns. The
// caller owns the result and must free it with the function matching that type. Null means that
// the file could not be opened or parsed.
template <typename T>
T *readPem(const QString &path, T *(*reader)(FILE *, T **, pem_password_cb *, void *))
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "r");
    if (!file)
        return nullptr;
    T *value = reader(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return value;
}

// An Authenticode SignedData over IMAGEDIGEST (SHA-256) by the test maker.
QByteArray signImageDigest(const QByteArray &imageDigest)
{
    // Two sequences side by side: the PE image data type with an empty bit string (its single byte
    // says that no bits are unused), then the SHA-256 algorithm identifier with the digest. For a
    // 32-byte digest they take 19 and 51 bytes, 70 in all.
    const QByteArray indirectContent =
        der(0x30, oid("1.3.6.1.4.1.311.2.1.15") + der(0x30, der(0x03, QByteArray(1, '\0'))))
        + der(0x30, der(0x30, oid("2.16.840.1.101.3.4.2.1") + der(0x05, {})) + der(0x04, imageDigest));
    // The outer header is kept apart because the embedded content needs it while the message
    // digest further down must leave it out.
    const QByteArray indirect = der(0x30, indirectContent);

    X509 *leaf = readPem<X509>(kFixtures + "signing/ca/maker.pem", PEM_read_X509);
    X509 *intermediate = readPem<X509>(kFixtures + "signing/ca/intermediate.pem", PEM_read_X509);
    EVP_PKEY *key = readPem<EVP_PKEY>(kFixtures + "signing/ca/maker.key", PEM_read_PrivateKey);
    if (!leaf || !intermediate || !key)
        return {};

    PKCS7 *p7 = PKCS7_new();
    PKCS7_set_type(p7, NID_pkcs7_signed);
    PKCS7_SIGNER_INFO *si = PKCS7_add_signature(p7, leaf, key, EVP_sha256());
    // Both certificates travel inside the signature, so a verifier can get from the maker's
    // certificate to its issuer without looking elsewhere.
    PKCS7_add_certificate(p7, leaf);
    PKCS7_add_certificate(p7, intermediate);

    // The content type is not one of the standard PKCS #7 ones, so it goes in as a generic ASN.1
    // value. For V_ASN1_SEQUENCE the string must hold the whole encoding, header included. Each
    // object passes to the one that takes it, so freeing p7 at the end frees them too.
    PKCS7 *content = PKCS7_new();
    content->type = OBJ_txt2obj(kSpcIndirectData, 1);
    ASN1_STRING *sequence = ASN1_STRING_new();
    ASN1_STRING_set(sequence, indirect.constData(), int(indirect.size()));
    content->d.other = ASN1_TYPE_new();
    ASN1_TYPE_set(content->d.other, V_ASN1_SEQUENCE, sequence);
    PKCS7_set_content(p7, content);

    // Once signed attributes exist, the signature covers them rather than the content itself. The
    // content type and message digest must therefore both be attached before
    // PKCS7_SIGNER_INFO_sign runs.
    PKCS7_add_signed_attribute(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_txt2obj(kSpcIndirectData, 1));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    // PKCS #7 hashes only the content's value, without its tag and length. Hashing the variable
    // indirect here would give a digest that verification rejects.
    EVP_Digest(indirectContent.constData(), size_t(indirectContent.size()), md, &mdLength, EVP_sha256(), nullptr);
    ASN1_OCTET_STRING *messageDigest = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(messageDigest, md, int(mdLength));
    PKCS7_add_signed_attribute(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, messageDigest);
    QByteArray out;
    // If signing fails, the result stays empty, which makeSignedFile takes as failure.
    if (PKCS7_SIGNER_INFO_sign(si) == 1) {
        unsigned char *buffer = nullptr;
        const int n = i2d_PKCS7(p7, &buffer);
        out = QByteArray(reinterpret_cast<const char *>(buffer), n);
        OPENSSL_free(buffer);
    }
    PKCS7_free(p7);
    X509_free(leaf);
    X509_free(intermediate);
    EVP_PKEY_free(key);
    return out;
}

// Writes the large signed file to PATH; false when anything fails.
bool makeSignedFile(const QString &path, qint64 payloadMiB)
{
    QFile source(kFixtures + "pe/tunewright-x86.exe");
    QFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    // The head is kept in memory because the offset of the PE header is read from it again after
    // the payload is written.
    QByteArray head = source.readAll();
    target.write(head);
    // One patterned block of 1 MiB, written once per MiB of payload. Each byte keeps the low eight
    // bits: at i = 2, 262 is 0x106 and becomes 0x06. The shifted term changes every 512 bytes, so
    // the 256-byte cycle of the product does not simply repeat.
    QByteArray chunk(1024 * 1024, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 131) ^ (i >> 9));
    for (qint64 i = 0; i < payloadMiB; ++i)
        target.write(chunk);
    // Closing flushes the buffered bytes, so the digest below, which opens the file by its path,
    // sees all of them.
    target.close();

    // The digest can be taken before the signature is in place, because an Authenticode digest
    // leaves out the certificate table and the directory entry that points to it. Both are written
    // below without changing it.
    const auto digests = winapi::authenticodeImageDigests(path, {"SHA256"});
    const QByteArray signature = digests.empty() ? QByteArray() : signImageDigest(digests.front());
    if (signature.isEmpty())
        return false;
    // The certificate entry starts with eight bytes: its length, revision 2.0 and the type for
    // PKCS signed data. The length counts this header but not the padding. A 3001-byte signature
    // gives 3009, and seven zero bytes then bring the entry to 3016.
    QByteArray entry(8, '\0');
    const quint32 length = quint32(8 + signature.size());
    qToLittleEndian<quint32>(length, entry.data());
    qToLittleEndian<quint16>(0x0200, entry.data() + 4);
    qToLittleEndian<quint16>(0x0002, entry.data() + 6);
    entry += signature;
    entry += QByteArray((8 - entry.size() % 8) % 8, '\0');

    // ReadWrite keeps the contents, whereas WriteOnly alone would empty the file.
    if (!target.open(QIODevice::ReadWrite))
        return false;
    const qint64 tableOffset = target.size(); // a multiple of eight: 1 MiB chunks after an aligned head
    const quint32 peOffset = qFromLittleEndian<quint32>(head.constData() + 0x3C);
    // Skips the 4-byte PE signature and 20-byte file header, then 96 bytes of optional header,
    // then four 8-byte directories to reach the security one. With the PE header at 128, the entry
    // lies at 280.
    const qint64 securityEntry = peOffset + 24 + 96 + 4 * 8; // PE32 optional header
    QByteArray directory(8, '\0');
    // Unlike the other data directories, this one holds a plain file offset instead of a virtual
    // address. Its size includes the padding.
    qToLittleEndian<quint32>(quint32(tableOffset), directory.data());
    qToLittleEndian<quint32>(quint32(entry.size()), directory.data() + 4);
    target.seek(securityEntry);
    target.write(directory);
    target.seek(tableOffset);
    target.write(entry);
    return true;
}

// Linux reports this figure in KiB. It is the highest value so far and never falls, so a later
// reading shows growth only beyond earlier peaks.
long maxRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_VerifySignedFile(benchmark::State &state)
{
    winapi::TrustSettings settings = winapi::defaultTrustSettings();
    settings.trustFolder = kFixtures + "signing/trust";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds(RUSAGE_SELF);
        const auto result = winapi::verifyFileTrust(gSignedFile, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        keepBest(gBestVerifyCpuSeconds, cpuSeconds(RUSAGE_SELF) - cpuStart);
        // An untrusted result ends the benchmark with its reason, since the time of a rejected
        // file says nothing about full verification.
        if (!result.trusted()) {
            state.SkipWithError(("not trusted: " + result.reason.toStdString()).c_str());
            return;
        }
        if (gBestVerifySeconds == 0 || seconds < gBestVerifySeconds)
            gBestVerifySeconds = seconds;
    }
    state.SetBytesProcessed(state.iterations() * gFileSize);
    state.counters["maxrss_MiB"] = double(maxRssMiB());
}

void BM_OpenSslDgstSha256(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess openssl;
        // Discarding the output means that this process has no pipe to read while it is timing.
        openssl.setStandardOutputFile(QProcess::nullDevice());
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds(RUSAGE_CHILDREN);
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), gSignedFile});
        // Waits without a time limit. It also fails when the program cannot be started. The wait
        // must come before the processor time is read, because a child's usage is added only once
        // it has been waited for.
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0) {
            state.SkipWithError("openssl dgst failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        keepBest(gBestOpenSslCpuSeconds, cpuSeconds(RUSAGE_CHILDREN) - cpuStart);
        if (gBestOpenSslSeconds == 0 || seconds < gBestOpenSslSeconds)
            gBestOpenSslSeconds = seconds;
    }
    state.SetBytesProcessed(state.iterations() * gFileSize);
}

// Real time is needed because the hashing runs in a child process, whose work does not show in
// this process's own processor time. The verifier uses the same clock, so the two rates can be
// compared.
BENCHMARK(BM_OpenSslDgstSha256)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_VerifySignedFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A value that is set but is not a number reads as 0, which makes a file without payload.
    const qint64 mib = qEnvironmentVariableIsSet("DISPERSA_BENCH_MB") ? qEnvironmentVariableIntValue("DISPERSA_BENCH_MB") : 256;
    QTemporaryDir dir;
    gSignedFile = dir.filePath(QStringLiteral("large-signed.exe"));
    std::printf("making a signed file with %lld MiB of payload...\n", static_cast<long long>(mib));
    if (!dir.isValid() || !makeSignedFile(gSignedFile, mib)) {
        std::fprintf(stderr, "cannot make the signed file\n");
        return 1;
    }
    gFileSize = QFile(gSignedFile).size();
    // Taken after the file has been made, so the peak from making and signing it is already
    // included.
    const long rssBefore = maxRssMiB();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark that was filtered out or failed at once leaves its best time at zero, and the
    // divisions below would then be meaningless.
    if (gBestVerifySeconds > 0 && gBestOpenSslSeconds > 0) {
        // Example: for 256 MiB, 0.25 s to verify against 0.20 s for openssl gives 1024 and 1280
        // MiB/s, a ratio of 0.80. Above 1, verifying is the faster.
        const double mb = double(gFileSize) / (1024.0 * 1024.0);
        std::printf("\nverify: %.0f MiB/s, openssl dgst -sha256: %.0f MiB/s, ratio %.2f (aim: 0.80 or better)\n",
                    mb / gBestVerifySeconds, mb / gBestOpenSslSeconds, gBestOpenSslSeconds / gBestVerifySeconds);
        if (gBestVerifyCpuSeconds > 0 && gBestOpenSslCpuSeconds > 0)
            std::printf("processor time: verify %.0f MiB/s, openssl dgst -sha256 %.0f MiB/s, ratio %.2f\n",
                        mb / gBestVerifyCpuSeconds, mb / gBestOpenSslCpuSeconds,
                        gBestOpenSslCpuSeconds / gBestVerifyCpuSeconds);
        std::printf("peak memory: %ld MiB before verifying, %ld MiB after (file: %.0f MiB)\n", rssBefore,
                    maxRssMiB(), mb);
    }
    return 0;
}
