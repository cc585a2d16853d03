// The builder's string table: every text the wizard, its build, its options dialog and
// its help viewer show beside their forms' own captions, in one place, with the class
// library's format placeholders.
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace builder {

// The values serve as indexes into kStringTable, so they run from 0 without gaps in the order of
// its rows. A new id goes in at the same place in both lists; a row out of step stops the build at
// the static_assert beside text().
enum class TextId {
    HeaderPage0,
    InfoPage0,
    HeaderPage1,
    InfoPage1,
    HeaderPage2,
    InfoPage2,
    HeaderBuilding,
    InfoBuilding,
    HeaderComplete,
    InfoComplete,
    NoInstaller,
    // Takes the file's path as its one value; the \r characters around it are line breaks.
    InstallerNotFound,
    InstallerNotAccepted,
    NoBrandFile,
    BrandFileNotFound,
    NoInstallDir,
    // Takes the refused directory as its one value.
    InstallDirNotAllowed,
    // Ends in a line break and has no placeholder, so the list of characters can be appended
    // directly.
    InstallDirChars,
    NoStartFolder,
    StartFolderChars,
    NoConnectionType,
    FolderBrowserTitle,
    ProcessingSettings,
    BuildComplete,
    BuildFailed,
    // Written with "%S", which formatText() treats exactly like "%s".
    BuildSucceededDetails,
    // Takes the name of the file that could not be written.
    SettingsWriteFailed,
    // Value 0 is the class name and value 1 the message. The numbered placeholders tie each value
    // to its place, whatever the order in the sentence.
    ThreadTerminateError,
    // BuildWixSource() reports this once for each missing input and then carries on with the
    // build.
    SourceFileMissing,
    // Value 0 is the exception's class name, or the word "Exception" for a standard C++ exception;
    // value 1 is its message.
    SourceErrorInClass,
    // A progress caption, reported before the compiler starts; CompileFailed is the error for a
    // result other than 0.
    Compiling,
    CompileFailed,
    // Reported only after the compiler has returned 0, just before the linker runs.
    Linking,
    LinkFailed,
    RestoreDefaultsQuestion,
    // The limit is spelled out in words here, so it has to change together with
    // kLongestQuietWindow in the options dialog.
    QuietWindowTooLong,
    // Takes the absolute path of the settings file.
    OptionsSaveFailed,
    HelpViewerName,
    // The values "Index" and "Fonts" give "Index: Fonts".
    HelpKeywordLine,
    NoHtmlHelp,
    NoHtmlHelpCaption,
    // Takes one value, the place the other build runs from.
    AnotherBuildRunning,
    // The same notice worded for saving settings instead of building; it takes the same single
    // value.
    AnotherBuildRunningSave,
};

// One row of the table. The id is there so that the order can be checked at compile time; text()
// finds a row by position and does not read it.
struct TextEntry
{
    TextId id;
    // A view of a string literal, which lives as long as the program, so the row owns nothing.
    std::u16string_view text;
};

// The texts in TextId order.
inline constexpr TextEntry kStringTable[] = {
    {TextId::HeaderPage0, u"Dispersa: Select Installation File"},
    {TextId::InfoPage0,
     u"This program creates an .MSI distribution file that can be used to deploy Tunewright Business across a "
     u"network. To begin, navigate to the .EXE installation file for Tunewright Business."},
    {TextId::HeaderPage1, u"Dispersa: Configure Setup"},
    {TextId::InfoPage1,
     u"Select or clear the configurations that are to be applied when Tunewright Business is installed on end "
     u"users' machines."},
    {TextId::HeaderPage2, u"Dispersa: Configure Tendloop"},
    {TextId::InfoPage2,
     u"Tendloop is an automated repair feature in Tunewright Business. From this screen, you can specify which "
     u"automated tasks run on end users' machines by selecting (enabling) or clearing (disabling) specific "
     u"Tendloop settings, or you can leave the default selections."},
    {TextId::HeaderBuilding, u"Dispersa:  Build in progress..."},
    {TextId::InfoBuilding, u"The distribution file is being built. There is no action for you to take on this screen."},
    {TextId::HeaderComplete, u"Dispersa: Processing complete"},
    {TextId::InfoComplete, u"The results of the build are shown below."},
    {TextId::NoInstaller, u"You must specify a Tunewright Business Installer file"},
    {TextId::InstallerNotFound, u"Tunewright Business Installer file\r\"%s\"\rwas not found"},
    {TextId::InstallerNotAccepted, u"You must specify a valid Tunewright Business installer file."},
    {TextId::NoBrandFile, u"You must specify a Tunewright Branding File"},
    {TextId::BrandFileNotFound, u"Tunewright Business Branding File\r\"%s\"\rwas not found"},
    {TextId::NoInstallDir, u"You must specify a Tunewright Business Installation Directory"},
    {TextId::InstallDirNotAllowed, u"\"%s\"\ris not a valid installation directory"},
    {TextId::InstallDirChars, u"Tunewright Business Installation Directory cannot contain the following characters:\r"},
    {TextId::NoStartFolder, u"You must specify a Tunewright Business Start Menu Folder"},
    {TextId::StartFolderChars, u"Tunewright Business Start Menu Folder cannot contain the following characters:\r"},
    {TextId::NoConnectionType, u"You must specify an Internet Connection Type"},
    {TextId::FolderBrowserTitle, u"Select Tunewright Business Installation Directory"},
    {TextId::ProcessingSettings, u"Processing deployment settings..."},
    {TextId::BuildComplete, u"Build Complete"},
    {TextId::BuildFailed, u"Build Failed"},
    {TextId::BuildSucceededDetails, u"Successfully created MSI file \"%S\""},
    {TextId::SettingsWriteFailed, u"An error occurred processing the deployment settings.  Could not write \"%s\"."},
    {TextId::ThreadTerminateError, u"TForm1.OnMSIThreadTerminate : An error occurred in Class %0:s.  %1:s."},
    {TextId::SourceFileMissing,
     u"An error occurred processing the deployment settings.  Source file \"%0:s\" does not exist."},
    {TextId::SourceErrorInClass, u"An error occurred processing the deployment settings.  Error in Class %0:s.  %1:s."},
    {TextId::Compiling, u"Compiling deployment information..."},
    {TextId::CompileFailed, u"An error occurred compiling the deployment information."},
    {TextId::Linking, u"Creating Tunewright Business deployment platform..."},
    {TextId::LinkFailed, u"An error occurred creating the Tunewright Business deployment platform."},
    {TextId::RestoreDefaultsQuestion, u"Restore default settings now?"},
    {TextId::QuietWindowTooLong, u"Times must be within 18 hours of each other."},
    {TextId::OptionsSaveFailed, u"The Tendloop settings could not be saved to\r\"%s\""},
    {TextId::HelpViewerName, u"HtmlHelp"},
    {TextId::HelpKeywordLine, u"%0:s: %1:s"},
    {TextId::NoHtmlHelp,
     u"Unable to view HTML help (*.chm). Update windows help system. Get new \"HHCTRL.OCX\" library."},
    {TextId::NoHtmlHelpCaption, u"Warning!"},
    {TextId::AnotherBuildRunning, u"Another build is running from \"%s\". Build again when it has finished."},
    {TextId::AnotherBuildRunningSave,
     u"Another build is running from \"%s\". Save the settings when it has finished."},
};

// The text of ID.
QString text(TextId id);

// The class library's formatting of FORMAT: "%s" and "%S" take the next value,
// "%0:s", "%1:s" the value of that index; "%%" is a percent sign.
QString formatText(const QString &format, const QStringList &values);

// Looks the text up and fills it in one step. A literal percent sign must be written "%%" in a
// text used here, while text(id) alone returns the row unprocessed.
inline QString text(TextId id, const QStringList &values) { return formatText(text(id), values); }

} // namespace builder
