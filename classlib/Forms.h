// The class library's application object: the program's file, its title and its help
// file, and the help requests that go through the help system.
#pragma once

#include <QString>

class TApplication
{
public:
    // The program's file; the running executable unless set otherwise (tests place
    // the program in a folder of their own).
    QString ExeName() const;
    void SetExeName(const QString &Value) { FExeName = Value; }

    const QString &Title() const { return FTitle; }
    // Also the display name Qt adds to window titles and message boxes.
    void SetTitle(const QString &Value);

    const QString &HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString &Value) { FHelpFile = Value; }

    // Each asks the help system to show the help file; false when no viewer took the
    // request (nothing is shown then, and no message either).
    bool HelpContext(int Context);
    bool HelpKeyword(const QString &Keyword);
    bool HelpShowTableOfContents();

private:
    QString FExeName;
    QString FTitle;
    QString FHelpFile;
};

// The program's one application object.
extern TApplication *const Application;
