// Feeds arbitrary bytes to the signature verification. An input that starts like an
// executable ("MZ") is verified as a whole file, which exercises the header reader,
// the certificate-table bounds and the streamed image digest. Any other input is a
// certificate table whose image always matches, so that the signer, time-stamp and
// chain code is reached.
#include "Authenticode.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const winapi::TrustSettings settings = [] {
        winapi::TrustSettings s;
        s.trustFolder = QStringLiteral(DISPERSA_FUZZ_TRUST_DIR);
        s.now = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        return s;
    }();
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.exe"));

    // A copy of exactly SIZE bytes, so that any read past the input is caught.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("MZ")) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) {
            file.close();
            winapi::verifyFileTrust(path, settings);
        }
        return 0;
    }
    winapi::verifyCertificateTable(bytes, [](const char *, const QByteArray &) { return true; }, settings);
    return 0;
}
