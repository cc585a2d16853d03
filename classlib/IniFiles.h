// The class library's INI file object: sections of "key=value" lines, read and written
// the way the Windows profile functions do, each write replacing the file atomically.
#pragma once

#include "SysUtils.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <functional>
#include <memory>

namespace classlib {

// How a file is stored. Ansi: code page 1252, as the deployed product reads its files
// (a file already stored as UTF-16 stays so, as the profile functions keep it).
// Unicode: UTF-16LE with its byte-order mark; a file in code page 1252 is read and
// rewritten as UTF-16LE. A UTF-16 file with a big-endian mark is read and written back
// as UTF-16LE; lines end at CR LF, LF or a lone CR and are written with CR LF.
enum class IniEncoding { Ansi, Unicode };

class IniDocument;

} // namespace classlib

class TIniFile
{
public:
    explicit TIniFile(const QString &FileName, classlib::IniEncoding Encoding = classlib::IniEncoding::Ansi);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return FFileName; }

    // Section and key names are found ignoring case. A file that cannot be read (missing,
    // garbled, a folder in its place) reads as empty, so every reader answers its default.
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    // Decimal or "0x" hexadecimal text; anything else answers DEFAULT.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    // Read as an integer: 0 is false, any other number true.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // The time of day as WriteTime writes it (also 24-hour text); other text answers DEFAULT.
    QTime ReadTime(const QString &Section, const QString &Ident, const QTime &Default) const;

    // Each write goes to the file at once (or at EndUpdate), replacing it atomically;
    // other sections and keys keep their order and text. A failed write raises
    // EIniFileException and leaves the file as it was.
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    // Written as "1" or "0".
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    // The time of day alone in the locale's long time format, with only characters of
    // code page 1252 (a narrow no-break space becomes a space).
    void WriteTime(const QString &Section, const QString &Ident, const QTime &Value);

    QStringList ReadSections() const;
    // The key names of SECTION, in file order.
    QStringList ReadSection(const QString &Section) const;
    // The "key=value" lines of SECTION, in file order.
    QStringList ReadSectionValues(const QString &Section) const;
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;

    void EraseSection(const QString &Section);
    void DeleteKey(const QString &Section, const QString &Ident);

    // Between these, changes are gathered and EndUpdate writes them in one atomic
    // replacement, so a reader never sees a half-made change of several keys. Changes
    // still pending when the object is destroyed are dropped.
    void BeginUpdate();
    void EndUpdate();

private:
    classlib::IniDocument load() const;
    void store(const classlib::IniDocument &document);
    template <typename Change> void change(Change &&edit);

    QString FFileName;
    classlib::IniEncoding FEncoding;
    int FUpdateCount = 0;
    std::unique_ptr<classlib::IniDocument> FPending;
};

namespace classlib {

// Changes FILENAME as one step that other processes changing it this way never
// interleave with, so several writers of one file each leave a whole change. While
// the lock of the file's folder is held (winapi::FolderLock: the folder itself, not a
// file in it, so nothing left there by an ended program delays or stops a change),
// EDIT changes a private copy of the file (through TIniFile objects of its own; there
// is no copy when there is no file), and the copy then replaces the file at once,
// stored in ENCODING. A lock that another process keeps for more than a few seconds,
// a file that cannot be read and a failed write raise EIniFileException and leave the
// file as it was, as does an exception from EDIT. Every change of this kind in one
// folder takes the same lock, so a caller must not hold it already.
void changeIniFileExclusively(const QString &fileName, IniEncoding encoding,
                              const std::function<void(const QString &copy)> &edit);

// Test support: how long a change waits for another process's lock (a negative time
// restores the few seconds), and a call made, with the file's name, when a change
// finds the lock held and starts to wait.
void setIniLockTimeoutForTesting(std::chrono::milliseconds timeout);
void setIniLockBusyForTesting(std::function<void(const QString &fileName)> busy);

// Text of VALUE as WriteTime writes it, and the time read back from such text
// (invalid when the text holds none).
QString iniTimeText(const QTime &value);
QTime iniTimeFromText(const QString &text);

} // namespace classlib
