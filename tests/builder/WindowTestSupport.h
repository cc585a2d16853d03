// What the main window's tests share: a program folder of their own with the shipped
// template, the helper and WiX tools (real ones, or stand-ins that fail or wait for a
// gate file), the fixtures' trust root, a desktop, and a dialog service that answers
// every dialog.
#pragma once

#include "QVZ_PLXMain.h"

#include "Desktop.h"
#include "Forms.h"
#include "HelpIntfs.h"
#include "RecordingDialogService.h"
#include "TestPaths.h"
#include "WindowsMachine.h"
#include "Authenticode.h"
#include "vexaDigiSign.h"
#include "vexaLocaleTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace windowtest {

inline bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool writeScript(const QString &path, const QByteArray &body)
{
    QFile::remove(path);
    return writeFile(path, "#!/bin/sh\n" + body + "\n")
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// A program folder as the staged one, in a temporary folder of its own.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        const QString stage = testpaths::stageDir();
        QDir().mkpath(path() + QStringLiteral("bin"));
        QDir().mkpath(path() + QStringLiteral("wix"));
        for (const char *file : {"bin/QVZTemplate.wxs", "bin/QVZInstallerHelper.exe", "wix/candle.exe", "wix/light.exe"})
            copyFile(stage + QLatin1String(file), path() + QLatin1String(file));
    }

    // With a trailing '/'.
    QString path() const { return FDir.path() + u'/'; }
    QString exeName() const { return path() + QStringLiteral("dispersa"); }
    QString bin(const QString &name = {}) const { return path() + QStringLiteral("bin/") + name; }
    QString wix(const QString &name = {}) const { return path() + QStringLiteral("wix/") + name; }

    // TOOL ("candle.exe" or "light.exe") fails with exit code 1.
    void failingTool(const char *tool) { writeScript(wix(QLatin1String(tool)), "exit 1"); }
    // TOOL first makes "<tool>.started", waits for "<tool>.gate", then runs the real tool.
    void gatedTool(const char *tool)
    {
        const QString name = QLatin1String(tool);
        const QString real = testpaths::stageDir() + QStringLiteral("wix/") + name;
        writeScript(wix(name), QStringLiteral("touch '%1.started'\nwhile [ ! -e '%1.gate' ]; do sleep 0.05; done\n"
                                              "exec '%2' \"$@\"")
                                   .arg(path() + name, real)
                                   .toUtf8());
    }
    QString started(const char *tool) const { return path() + QLatin1String(tool) + QStringLiteral(".started"); }
    void openGate(const char *tool) const { writeFile(path() + QLatin1String(tool) + QStringLiteral(".gate"), {}); }

private:
    QTemporaryDir FDir;
};

// Records the help contexts asked for.
class RecordingViewer : public ICustomHelpViewer, public IExtendedHelpViewer
{
public:
    QString GetViewerName() override { return QStringLiteral("test viewer"); }
    int UnderstandsKeyword(const QString &) override { return 0; }
    QStringList GetHelpStrings(const QString &) override { return {}; }
    bool CanShowTableOfContents() override { return false; }
    void ShowTableOfContents() override {}
    void ShowHelp(const QString &) override {}
    void NotifyID(int ViewerID) override { id = ViewerID; }
    void SoftShutDown() override {}
    void ShutDown() override {}
    bool UnderstandsTopic(const QString &) override { return false; }
    void DisplayTopic(const QString &) override {}
    bool UnderstandsContext(int, const QString &) override { return true; }
    void DisplayHelpByContext(int ContextID, const QString &) override { contexts << ContextID; }

    int id = 0;
    QList<int> contexts;
};

inline QString signing(const char *name) { return testpaths::fixture(QStringLiteral("signing/") + QLatin1String(name)); }
inline QString pe(const char *name) { return testpaths::fixture(QStringLiteral("pe/") + QLatin1String(name)); }

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!CultureInfo)
            CreateCultureInfo();
        common::BindTrustFunctions();
        FOldTrust = winapi::trustFolder();
        winapi::setTrustFolder(signing("trust"));
        winapi::setDesktopLayout(winapi::DesktopLayout{QRect(0, 0, 1920, 1080), QRect(0, 1040, 1920, 40), false});
        winapi::resetWindowsMachine();
        Application->SetExeName(program.exeName());
    }

    void TearDown() override
    {
        form.reset();
        winapi::setTrustFolder(FOldTrust);
        winapi::setDesktopLayout(std::nullopt);
        winapi::resetWindowsMachine();
        Application->SetExeName(QString());
    }

    TForm1 &makeForm()
    {
        form = std::make_unique<TForm1>();
        dialogs.messages.clear();
        return *form;
    }

    int page() const { return form->WizardNotebook->PageIndex(); }
    void next() { form->btnNext->Click(); }
    void back() { form->btnBack->Click(); }

    // Page 0 accepted with the maker's signed setup program: page 1 shows.
    void toPage1(const QString &installer = signing("sha256.exe"))
    {
        form->edtQVZInstaller->setText(installer);
        next();
        ASSERT_EQ(page(), 1) << messages().join(u'|').toStdString();
    }
    void toPage2()
    {
        toPage1();
        next();
        ASSERT_EQ(page(), 2) << messages().join(u'|').toStdString();
    }
    // Page 3 with the package named PACKAGE (default: in the msi folder); the build runs.
    void toPage3(const QString &package = {})
    {
        toPage2();
        dialogs.fileAnswers.enqueue({true, package.isEmpty() ? program.path() + QStringLiteral("msi/QVZDist.msi") : package});
        next();
        ASSERT_EQ(page(), 3) << messages().join(u'|').toStdString();
    }
    // Lets the worker run to its end notification.
    void finishBuild()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Builder() == nullptr; }, 600000));
    }

    QStringList messages() const
    {
        QStringList out;
        for (const classlib::MessageRequest &m : dialogs.messages)
            out << m.text;
        return out;
    }

    testsupport::RecordingDialogService dialogs;
    ProgramFolder program;
    std::unique_ptr<TForm1> form;

private:
    QString FOldTrust;
};

} // namespace windowtest
