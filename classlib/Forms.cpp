/*
 * Holds the program's one application object and its longer methods; the three help requests fetch
 * the help system anew on each call, so they also work after it was shut down, and two of them
 * pass the stored help file along.
 */
#include "Forms.h"

#include "HelpIntfs.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

TApplication theApplication;

} // namespace

TApplication *const Application = &theApplication;

QString TApplication::ExeName() const
{
    return FExeName.isEmpty() ? QCoreApplication::applicationFilePath() : FExeName;
}

void TApplication::SetTitle(const QString &Value)
{
    FTitle = Value;
    QGuiApplication::setApplicationDisplayName(Value);
}

bool TApplication::HelpContext(int Context)
{
    return GetHelpSystem()->ShowContextHelp(Context, FHelpFile);
}

bool TApplication::HelpKeyword(const QString &Keyword)
{
    return GetHelpSystem()->ShowHelp(Keyword, FHelpFile);
}

bool TApplication::HelpShowTableOfContents()
{
    return GetHelpSystem()->ShowTableOfContents();
}
