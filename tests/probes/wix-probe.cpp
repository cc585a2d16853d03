// wix-probe FILE [OUT]: loads a WiX source, binds it and prints, per element, its path
// and the class that represents it; with OUT, saves the document there unchanged.
#include "WixWalk.h"
#include "wixBinding.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: wix-probe FILE [OUT]\n";
        return 2;
    }
    const QString file = args.at(1);
    try {
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromFile(file);
        IXMLWixPtr wix = BindWixDocument(document);
        wixprobe::walkElements(wix, [&](const QString &path, const IXMLNodePtr &element) {
            out << path << '\t' << element->ClassName() << '\n';
        });
        out.flush();
        if (args.size() == 3)
            document->SaveToFile(args.at(2));
    } catch (const Exception &error) {
        out.flush();
        err << file << ": " << error.className() << ": " << error.message() << '\n';
        return 1;
    } catch (const std::exception &error) {
        out.flush();
        err << file << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
