// The maker's run log: one "Common.log" per program run in the "logs" folder below
// the all-users data folder, written through marked assertions; plus the event-log
// registration made at start-up.
#pragma once

#include <QChar>
#include <QString>

// The run's log file, set at start-up.
extern const QString &LogFileName;

// The log folder (created when missing) followed by AFILENAME.
QString GetLogFileName(const QString &AFileName);

// Appends "[mm/dd/yy hh:nn:ss] AText" (".zzz" milliseconds added WITHMILLISECONDS)
// and a line end to AFILENAME, in the ANSI code page, with the program's date and
// time separators. An empty name or any failure writes nothing and says nothing.
// Any thread may log: lines are written one at a time, each whole in one write.
void WriteLogLine(const QString &AFileName, const QString &AText, bool WithMilliseconds);

// True when the first or the second character of ATEXT is AMARKER.
bool HasLogMarker(const QString &AText, QChar AMarker);

// The assertion handler installed at start-up: a message marked with '&' goes to
// the log, one marked with '!' to the debugger output (the markers cut off); an
// unmarked one goes on to the handler that was installed before.
void vexaAssertErrorHandler(const QString &Message, const QString &FileName, int LineNumber, void *ErrorAddr);

// Start-up: sets LogFileName, deletes the previous run's log, installs the assertion
// handler and registers the maker's event log (where HKEY_LOCAL_MACHINE is writable).
void InitLogging();

namespace common {

// Start-up only: sets LogFileName; refused once start-up has finished.
bool setLogFileName(const QString &fileName);

inline constexpr QChar kLogMarker = u'&';
inline constexpr QChar kDebugMarker = u'!';
inline constexpr char16_t kEventLogKey[] = u"\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\vexa Applications";

// The maker's event sources, one per product and component.
inline constexpr const char *kEventSources[] = {
    "Tunewright Business", "Tunewright Update",    "Tunewright Setup",     "Tunewright Agent",
    "Tunewright Service",  "Tunewright Scheduler", "Tunewright Tray",      "Tunewright Repair",
    "Tunewright Deploy",   "Traventis Installer",  "Quorvane Resources",   "vexa Common",
};

} // namespace common
