// Prints the topic a help context opens in a compiled help file: the topic's path
// inside the file on the first line, its title on the second. A file that cannot be
// read, or a context it does not map, gives a message on standard error and exit 1.
#include "ChmFile.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

void print(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: help-probe CHMFILE CONTEXT\n");
        return 2;
    }
    bool isNumber = false;
    const quint32 context = QString::fromLocal8Bit(argv[2]).toUInt(&isNumber, 0);
    if (!isNumber) {
        std::fprintf(stderr, "help-probe: the context must be a number\n");
        return 2;
    }
    try {
        const htmlhelp::ContextTopic topic = htmlhelp::openContext(QFile::decodeName(argv[1]), context);
        print(stdout, topic.path);
        print(stdout, topic.title);
        return 0;
    } catch (const htmlhelp::ChmError &error) {
        print(stderr, QStringLiteral("help-probe: %1").arg(QString::fromStdString(error.what())));
        return 1;
    }
}
