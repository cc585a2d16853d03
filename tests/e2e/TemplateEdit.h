// Turns the shipped WiX template into a production source the way a build edits it:
// version, file sources, and the optional task settings and branding files with
// their removal at uninstall time. Works on the XML directly, so the tool tests do
// not depend on the typed WiX model.
#pragma once

#include <QString>

namespace e2e {

// The files' paths as the production source is to hold them, written in by the
// caller: a '$' in a path stands there as "$$", which the preprocessor reads as one.
// The optional files' names are the last parts of these texts.
struct BuildInputs {
    QString setupProgram;   // packed as "QVZInst.exe"
    QString setupConfig;    // packed as "SConfig.ini"
    QString helper;         // packed as "InstHelp.exe"
    QString taskSettings;   // optional "TLConfig.ini"
    QString brandFile;      // optional "Brand.ini"
    QString version;        // the setup program's four-part version
};

// Answers an empty text on success, otherwise what went wrong.
QString writeProductionSource(const QString &templatePath, const QString &productionPath,
                              const BuildInputs &inputs);

} // namespace e2e
