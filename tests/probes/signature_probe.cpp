// Verifies one file's Authenticode signatures and prints the verdict and the signers:
//   signature-probe [--trust DIR] FILE
// First line "trusted" or "untrusted"; then one line per signer, its counter-signers
// indented below it. The reason of an untrusted verdict goes to standard error.
#include "Authenticode.h"
#include "vexaDigiSign.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Quotes set off names that may themselves hold spaces, commas or semicolons from the line's own
// separators.
QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Calls itself for each counter-signature with two more spaces of indent, so one nested two levels
// below a signer starts after four spaces.
void printSigner(const TSignature &signature, const QString &indent, const char *label)
{
    QStringList chain;
    for (int i = 0; i < signature.CertificateChain()->Count(); ++i)
        chain << quoted(signature.CertificateChain()->Items(i)->Subject());
    // One arg() call with all nine values fills the markers in a single pass, so a "%1" inside a
    // subject name is printed as it stands. Converting to UTC keeps the time independent of the
    // machine's zone.
    const QString line = QStringLiteral("%1%2 %3; issuer %4; serial %5; time %6; hash %7; signature %8; chain %9")
                             .arg(indent, QLatin1String(label), quoted(signature.SignerName()),
                                  quoted(signature.Issuer()), signature.SerialNumber().trimmed(),
                                  signature.SigningTime().toUTC().toString(Qt::ISODate),
                                  signature.HashAlgorithm(), signature.HashEncryptionAlgorithm(),
                                  chain.join(QStringLiteral(" < ")));
    std::printf("%s\n", line.toUtf8().constData());
    for (int i = 0; i < signature.CounterSignatureList()->Count(); ++i)
        printSigner(*signature.CounterSignatureList()->Items(i), indent + QStringLiteral("  "), "counter-signer");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The size check guards at(1). "--trust DIR" without a file leaves an empty list, which ends
    // in the usage message.
    if (args.size() >= 2 && args.front() == QStringLiteral("--trust")) {
        winapi::setTrustFolder(args.at(1));
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: signature-probe [--trust DIR] FILE\n");
        return 2;
    }
    common::BindTrustFunctions();
    TDigiSign digiSign;
    digiSign.setFileName(args.front());
    std::printf("%s\n", digiSign.isTrusted() ? "trusted" : "untrusted");
    if (!digiSign.isTrusted())
        std::fprintf(stderr, "status 0x%08X\n", unsigned(digiSign.TrustStatus()));
    // Runs for an untrusted file too, so its signers can still be inspected.
    for (int i = 0; i < digiSign.SignatureList()->Count(); ++i)
        printSigner(*digiSign.SignatureList()->Items(i), QString(), "signer");
    // Either verdict exits with 0 and only wrong usage gives 2, so a caller must read the first
    // output line.
    return 0;
}
