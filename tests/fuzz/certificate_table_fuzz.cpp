// Feeds arbitrary bytes to the certificate-table and signature parsing, as the
// certificate table of a file whose image always matches (so that the signer,
// time-stamp and chain code is reached), and to the PE header reader.
#include "Authenticode.h"
#include "PeImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const platform::TrustSettings settings = [] {
        platform::TrustSettings s;
        s.trustFolder = QStringLiteral(DISPERSA_FUZZ_TRUST_DIR);
        s.now = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        return s;
    }();
    // A copy of exactly SIZE bytes, so that any read past the input is caught.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::verifyCertificateTable(bytes, [](const char *, const QByteArray &) { return true; }, settings);
    platform::PeImage image;
    if (image.load(bytes))
        image.dataDirectory(platform::PeImage::dirSecurity);
    return 0;
}
