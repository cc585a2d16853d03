// Prints one line for the file named on the command line: the four-part version
// text, a tab, then the product name, a tab and the file description; or, when the
// version reader refuses the file, its error text, with exit code 1.
#include "vexaFileToolVersionHelpers.h"

#include "Exceptions.h"
#include "VersionResource.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

// Keeps the answer on one line whatever the resource holds.
QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return text;
}

void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: version-probe FILE\n");
        return 2;
    }
    const QString file = QFile::decodeName(argv[1]);
    const QString version = GetFileVersionString(file, false);
    try {
        const TJclFileVersionInfo info(file);
        print(version + QLatin1Char('\t') + oneLine(info.ProductName()) + QLatin1Char('\t')
              + oneLine(info.FileDescription()));
        return 0;
    } catch (const Exception &error) {
        print(version + QLatin1Char('\t') + oneLine(error.message()));
        return 1;
    }
}
