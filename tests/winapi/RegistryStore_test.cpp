#include "RegistryStore.h"
#include "TempRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Closes a key on every path out of a test.
struct Key
{
    HKEY h = 0;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
    HKEY *out() { return &h; }
};

QByteArray utf16z(const char *text)
{
    const QString s = QString::fromUtf8(text);
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), (s.size() + 1) * 2);
}

QByteArray readValue(HKEY key, const QString &name, DWORD *type, LONG *err)
{
    DWORD size = 0;
    *err = RegQueryValueExW(key, name, type, nullptr, &size);
    if (*err != ERROR_SUCCESS)
        return {};
    QByteArray bytes(size, '\0');
    *err = RegQueryValueExW(key, name, type, reinterpret_cast<BYTE *>(bytes.data()), &size);
    return bytes;
}

bool keyOpens(HKEY root, const QString &path, REGSAM sam)
{
    Key k;
    return RegOpenKeyExW(root, path, 0, sam, k.out()) == ERROR_SUCCESS;
}

} // namespace

TEST(RegistryStore, KeepsEveryKindOfValueByteForByteUnderCaseInsensitiveNames)
{
    testsupport::TempRegistry store;
    Key k;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexa\\Kinds"), 0, KEY_ALL_ACCESS, k.out(),
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    const qint64 qword = 0x0102030405060708;
    const quint32 dword = 0xCAFEF00D;
    struct Case { const char *name; DWORD type; QByteArray data; };
    const Case cases[] = {
        {"Text", REG_SZ, utf16z("Grüße")},
        {"Expand", REG_EXPAND_SZ, utf16z("%TEMP%\\x")},
        {"Blob", REG_BINARY, QByteArray("\x00\x01\xFF\x00", 4)},
        {"Dword", REG_DWORD, QByteArray(reinterpret_cast<const char *>(&dword), 4)},
        {"Multi", REG_MULTI_SZ, QByteArray("a\0\0\0b\0\0\0\0\0", 10)},
        {"Qword", REG_QWORD, QByteArray(reinterpret_cast<const char *>(&qword), 8)},
        {"Nothing", REG_NONE, QByteArray()},
        {"", REG_SZ, utf16z("default value")},
    };
    for (const Case &c : cases)
        ASSERT_EQ(RegSetValueExW(k.h, QString::fromUtf8(c.name), c.type,
                                 reinterpret_cast<const BYTE *>(c.data.constData()), DWORD(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;

    // A second process (a fresh open of the store) reads the same bytes, by any case.
    winapi::closeRegistryStore();
    k.h = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VEXA\\kinds"), 0, KEY_READ, k.out()),
              ERROR_SUCCESS);
    for (const Case &c : cases) {
        DWORD type = 99;
        LONG err = 0;
        const QByteArray got = readValue(k.h, QString::fromUtf8(c.name).toUpper(), &type, &err);
        EXPECT_EQ(err, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(got, c.data) << c.name;
    }

    // Values enumerate in the order they were first written, names as first spelt.
    QString name;
    ASSERT_EQ(RegEnumValueW(k.h, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, QStringLiteral("Text"));
    EXPECT_EQ(RegEnumValueW(k.h, DWORD(std::size(cases)), &name), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryStore, ReadingIntoASmallBufferAsksForMore)
{
    testsupport::TempRegistry store;
    Key k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Small"), 0, KEY_ALL_ACCESS, k.out()),
              ERROR_SUCCESS);
    const QByteArray data = utf16z("twelve chars");
    ASSERT_EQ(RegSetValueExW(k.h, QStringLiteral("v"), REG_SZ, reinterpret_cast<const BYTE *>(data.constData()),
                             DWORD(data.size())),
              ERROR_SUCCESS);
    BYTE buffer[8];
    std::memset(buffer, 0x5A, sizeof buffer);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExW(k.h, QStringLiteral("v"), nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, DWORD(data.size()));
    EXPECT_EQ(buffer[4], 0x5A) << "nothing is written past the buffer";
    EXPECT_EQ(RegQueryValueExW(k.h, QStringLiteral("missing"), nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryStore, KeepsThe32And64BitViewsOfTheMachineSoftwareKeyApart)
{
    testsupport::TempRegistry store;
    struct Case { HKEY root; REGSAM view; const char *physical; };
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, 0, "SOFTWARE\\WOW6432Node\\vexa"},
        {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "SOFTWARE\\WOW6432Node\\vexa"},
        {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "SOFTWARE\\vexa"},
        {HKEY_CURRENT_USER, 0, "SOFTWARE\\vexa"},
    };
    for (const Case &c : cases) {
        testsupport::TempRegistry fresh;
        Key k;
        ASSERT_EQ(RegCreateKeyExW(c.root, QStringLiteral("Software\\vexa"), 0, KEY_ALL_ACCESS | c.view, k.out()),
                  ERROR_SUCCESS);
        EXPECT_TRUE(keyOpens(c.root, QString::fromLatin1(c.physical), KEY_READ | KEY_WOW64_64KEY)) << c.physical;
        const bool other = QString::fromLatin1(c.physical).contains(QLatin1String("WOW6432Node"));
        const QString otherPath = other ? QStringLiteral("SOFTWARE\\vexa") : QStringLiteral("SOFTWARE\\WOW6432Node\\vexa");
        EXPECT_FALSE(keyOpens(c.root, otherPath, KEY_READ | KEY_WOW64_64KEY)) << c.physical;
    }
}

TEST(RegistryStore, AReadOnlyRootOpensForReadingButRefusesEveryChange)
{
    testsupport::TempRegistry store;
    {
        Key k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Kept"), 0, KEY_ALL_ACCESS, k.out()),
                  ERROR_SUCCESS);
        const QByteArray data = utf16z("before");
        ASSERT_EQ(RegSetValueExW(k.h, QStringLiteral("v"), REG_SZ, reinterpret_cast<const BYTE *>(data.constData()),
                                 DWORD(data.size())),
                  ERROR_SUCCESS);
    }
    store.makeReadOnly(HKEY_LOCAL_MACHINE);
    QFile file(winapi::registryStoreFile(HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    Key created;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\New"), 0, KEY_READ, created.out()),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Kept"), 0, KEY_ALL_ACCESS, created.out()),
              ERROR_ACCESS_DENIED);
    EXPECT_FALSE(keyOpens(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Kept"), KEY_ALL_ACCESS));
    Key reader;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Kept"), 0, KEY_READ, reader.out()),
              ERROR_SUCCESS);
    DWORD type = 0;
    LONG err = 0;
    EXPECT_EQ(readValue(reader.h, QStringLiteral("v"), &type, &err), utf16z("before"));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\Kept")), ERROR_ACCESS_DENIED);
    // The user's own root stays writable.
    EXPECT_TRUE(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Mine"), 0, KEY_ALL_ACCESS,
                                created.out())
                == ERROR_SUCCESS);

    winapi::closeRegistryStore();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the read-only database is untouched";
}

TEST(RegistryStore, AKeyGrantsOnlyTheRightsItsAccessAllows)
{
    testsupport::TempRegistry store;
    Key k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Guarded\\Inner"), 0, KEY_ALL_ACCESS,
                              k.out()),
              ERROR_SUCCESS);
    ASSERT_EQ(winapi::RegSetKeyAccess(HKEY_CURRENT_USER, QStringLiteral("Software\\Guarded"), KEY_QUERY_VALUE),
              ERROR_SUCCESS);
    struct Case { REGSAM sam; LONG expected; };
    const Case cases[] = {
        {KEY_READ, ERROR_ACCESS_DENIED},
        {0x20009, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, ERROR_SUCCESS},
        {0, ERROR_SUCCESS},
    };
    for (const Case &c : cases) {
        Key opened;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Guarded"), 0, c.sam, opened.out()),
                  c.expected)
            << std::hex << c.sam;
    }
    Key query;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Guarded"), 0, KEY_QUERY_VALUE, query.out()),
              ERROR_SUCCESS);
    QString name;
    EXPECT_EQ(RegEnumKeyExW(query.h, 0, &name), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(query.h, QStringLiteral("v"), REG_NONE, nullptr, 0), ERROR_ACCESS_DENIED);
    // Rights on a key are its own: the key below it still opens fully.
    EXPECT_TRUE(keyOpens(HKEY_CURRENT_USER, QStringLiteral("Software\\Guarded\\Inner"), KEY_ALL_ACCESS));
}

TEST(RegistryStore, DeletesOnlyLeafKeysAndNeverARoot)
{
    testsupport::TempRegistry store;
    Key k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf"), 0, KEY_ALL_ACCESS, k.out()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QString()), ERROR_ACCESS_DENIED);
    // A name that starts with a separator names no key, not even the root.
    for (const char *bad : {"\\", "\\Software\\Tree"}) {
        Key opened;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QString::fromLatin1(bad), 0, KEY_READ, opened.out()),
                  ERROR_BAD_PATHNAME)
            << bad;
        EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QString::fromLatin1(bad)), ERROR_BAD_PATHNAME) << bad;
    }
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\leaf")), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(k.h, QStringLiteral("v"), REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(0x1234567), ERROR_INVALID_HANDLE);
}

TEST(RegistryStore, ADamagedDatabaseIsAnErrorNotACrash)
{
    testsupport::TempRegistry store;
    QFile file(winapi::registryStoreFile(HKEY_CURRENT_USER));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x7F'));
    file.close();
    Key k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software"), 0, KEY_READ, k.out()),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software"), 0, KEY_ALL_ACCESS, k.out()),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(k.h, HKEY(0));
}

// ---- several processes ----------------------------------------------------------

namespace {

const char kWriterPrefix[] = "REGISTRY_WRITER_PREFIX";
const char kWriterCount[] = "REGISTRY_WRITER_COUNT";

QByteArray payload(const QString &prefix, int i)
{
    return (prefix + QString::number(i)).toUtf8().repeated(64);
}

std::unique_ptr<QProcess> startWriter(const QString &storeDir, const QString &prefix, int count)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPERSA_REGISTRY_DIR"), storeDir);
    env.insert(QString::fromLatin1(kWriterPrefix), prefix);
    env.insert(QString::fromLatin1(kWriterCount), QString::number(count));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=RegistryWriterChild.DISABLED_Writes"),
                    QStringLiteral("--gtest_also_run_disabled_tests")});
    return process;
}

// Every value the writer reported as committed is there, whole.
void expectWritten(const QString &prefix, int count)
{
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Stress"), 0, KEY_READ, k.out()),
              ERROR_SUCCESS);
    for (int i = 0; i < count; ++i) {
        DWORD type = 0;
        LONG err = 0;
        const QByteArray data = readValue(k.h, prefix + QString::number(i), &type, &err);
        ASSERT_EQ(err, ERROR_SUCCESS) << prefix.toStdString() << i;
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(data, payload(prefix, i)) << prefix.toStdString() << i;
    }
}

int lastCommitted(const QByteArray &output)
{
    int last = -1;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("committed "))
            last = line.mid(10).toInt();
    return last;
}

} // namespace

// Runs only as a child of the tests below: writes values one transaction each and
// reports every commit on standard output.
TEST(RegistryWriterChild, DISABLED_Writes)
{
    const QString prefix = qEnvironmentVariable(kWriterPrefix);
    const int count = qEnvironmentVariableIntValue(kWriterCount);
    ASSERT_FALSE(prefix.isEmpty());
    for (int i = 0; i < count; ++i) {
        Key shared;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Stress\\Shared\\K%1").arg(i % 7), 0,
                                  KEY_ALL_ACCESS, shared.out()),
                  ERROR_SUCCESS);
        Key k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Stress"), 0, KEY_ALL_ACCESS, k.out()),
                  ERROR_SUCCESS);
        const QByteArray data = payload(prefix, i);
        ASSERT_EQ(RegSetValueExW(k.h, prefix + QString::number(i), REG_BINARY,
                                 reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size())),
                  ERROR_SUCCESS);
        printf("committed %d\n", i);
        fflush(stdout);
    }
}

TEST(RegistryStore, AWriterKilledMidWriteLosesNothingItCommitted)
{
    testsupport::TempRegistry store;
    for (int round = 0; round < 3; ++round) {
        const QString prefix = QStringLiteral("r%1_").arg(round);
        auto writer = startWriter(store.path(), prefix, 100000);
        ASSERT_TRUE(writer->waitForStarted());
        QByteArray output;
        // Kill at a different depth each round, while the writer is still writing.
        while (lastCommitted(output) < 20 + round * 15 && writer->state() == QProcess::Running) {
            writer->waitForReadyRead(1000);
            output += writer->readAllStandardOutput();
        }
        writer->kill();
        writer->waitForFinished();
        output += writer->readAllStandardOutput();
        const int committed = lastCommitted(output);
        ASSERT_GE(committed, 20) << writer->readAllStandardError().toStdString();

        winapi::closeRegistryStore();
        expectWritten(prefix, committed + 1);
        // The store takes writes again after the crash.
        Key k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\After"), 0, KEY_ALL_ACCESS, k.out()),
                  ERROR_SUCCESS);
    }
}

TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNothing)
{
    testsupport::TempRegistry store;
    const int count = 120;
    auto first = startWriter(store.path(), QStringLiteral("a"), count);
    auto second = startWriter(store.path(), QStringLiteral("b"), count);
    for (QProcess *p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString()
                                    << p->readAllStandardError().toStdString();
    }
    winapi::closeRegistryStore();
    expectWritten(QStringLiteral("a"), count);
    expectWritten(QStringLiteral("b"), count);
    Key shared;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Stress\\Shared"), 0, KEY_READ, shared.out()),
              ERROR_SUCCESS);
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(shared.h, &subKeys, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 7u);
}

namespace {

constexpr char kHeldDatabase[] = "DISPERSA_HELD_DATABASE";
constexpr char kHeldLock[] = "DISPERSA_HELD_LOCK";
// How long a test waits for the lock holder to answer, or to end.
constexpr int kHolderPatienceMs = 30000;

// Another program holding a lock on the database of one root: this test program run
// again as the child below. It is ended on every way out of the test that started it,
// killed if it does not end by itself.
class LockHolder
{
public:
    LockHolder(HKEY root, const char *lock)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHeldDatabase), winapi::registryStoreFile(root));
        env.insert(QString::fromLatin1(kHeldLock), QString::fromLatin1(lock));
        FProcess.setProcessEnvironment(env);
        FProcess.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=RegistryLockHolderChild.DISABLED_HoldsALock"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
        FLocked = says() == "locked";
    }
    ~LockHolder() { finish(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Whether it took the lock it was started with.
    bool locked() const { return FLocked; }
    // Lets go of its lock and takes LOCK instead; answers whether it holds it.
    bool take(const char *lock)
    {
        FProcess.write(QByteArray(lock) + '\n');
        return says() == "locked";
    }
    // Lets go of its lock: "held" when it held it until now (still inside its
    // transaction, so nobody else could write meanwhile), "released" when not, empty
    // when it did not answer.
    QByteArray release()
    {
        FProcess.write("release\n");
        return says();
    }
    // Ends it: its exit code, -1 when it had to be killed or never ran.
    int finish()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(kHolderPatienceMs)) {
                FProcess.kill();
                FProcess.waitForFinished(kHolderPatienceMs);
                FKilled = true;
            }
        }
        if (FKilled || FProcess.error() == QProcess::FailedToStart || FProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        return FProcess.exitCode();
    }
    std::string errors() { return FProcess.readAllStandardError().toStdString(); }

private:
    // The next word it says on its standard output, past what GoogleTest prints
    // there; empty when it ends or stays silent too long first.
    QByteArray says()
    {
        const QDeadlineTimer deadline(kHolderPatienceMs);
        for (;;) {
            while (!FProcess.canReadLine())
                if (!FProcess.waitForReadyRead(int(deadline.remainingTime())))
                    return {};
            const QByteArray line = FProcess.readLine().trimmed();
            if (line == "locked" || line == "held" || line == "released")
                return line;
        }
    }

    QProcess FProcess;
    bool FLocked = false;
    bool FKilled = false;
};

} // namespace

// Runs only as a child of the tests below, through LockHolder: another program
// holding a lock on one database of the store, a write transaction that lets readers
// in ("immediate", the default) or one that shuts them out too ("exclusive"). It says
// "locked" once it holds it. Each line then arriving on its standard input is
// "immediate" or "exclusive", to let go and take that lock instead (it says "locked"
// again), or "release", to say whether it still held its lock ("held" or
// "released") and let go. It ends at the end of its input.
TEST(RegistryLockHolderChild, DISABLED_HoldsALock)
{
    const QByteArray file = qgetenv(kHeldDatabase);
    ASSERT_FALSE(file.isEmpty());
    sqlite3 *db = nullptr;
    const auto closeDatabase = qScopeGuard([&db] { sqlite3_close(db); });
    ASSERT_EQ(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The test's process may still be ending a statement when it asks for a lock.
    sqlite3_busy_timeout(db, kHolderPatienceMs / 3);
    QByteArray command = qgetenv(kHeldLock);
    for (;;) {
        const bool inTransaction = sqlite3_get_autocommit(db) == 0;
        if (command == "release") {
            std::printf(inTransaction ? "held\n" : "released\n");
        }
        if (inTransaction)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (command != "release") {
            const char *begin = command == "exclusive" ? "BEGIN EXCLUSIVE"
                                                       : "BEGIN IMMEDIATE; UPDATE keys SET name=name WHERE id=1";
            ASSERT_EQ(sqlite3_exec(db, begin, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            std::printf("locked\n");
        }
        std::fflush(stdout);
        char line[32];
        if (!std::fgets(line, sizeof line, stdin))
            break;
        command = QByteArray(line).trimmed();
    }
    if (sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

TEST(RegistryStore, AReadOfOneRootDoesNotWaitForAnotherProgramsLockOnAnother)
{
    testsupport::TempRegistry store;
    Key machine, user;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Held"), 0, KEY_ALL_ACCESS, machine.out()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Free"), 0, KEY_ALL_ACCESS, user.out()),
              ERROR_SUCCESS);
    const QByteArray text = utf16z("still answered");
    ASSERT_EQ(RegSetValueExW(user.h, QStringLiteral("Value"), REG_SZ, reinterpret_cast<const BYTE *>(text.constData()),
                             DWORD(text.size())),
              ERROR_SUCCESS);

    LockHolder holder(HKEY_LOCAL_MACHINE, "immediate");
    ASSERT_TRUE(holder.locked()) << holder.errors();

    // A worker writes the locked root and waits for the other program inside SQLite.
    std::promise<void> waiting;
    std::atomic<bool> told{false};
    winapi::setRegistryWaitObserver([&](HKEY root, int) {
        if (root == HKEY_LOCAL_MACHINE && !told.exchange(true))
            waiting.set_value();
    });
    std::atomic<bool> writerDone{false};
    LONG written = -1;
    std::thread writer([&] {
        const DWORD one = 1;
        written = RegSetValueExW(machine.h, QStringLiteral("Value"), REG_DWORD, reinterpret_cast<const BYTE *>(&one),
                                 sizeof one);
        writerDone = true;
    });
    // The worker's call gives up on its own after its budget, 20 s.
    const bool workerWaited =
        waiting.get_future().wait_for(std::chrono::milliseconds(kHolderPatienceMs)) == std::future_status::ready;

    // Meanwhile this thread reads the other root: it answers while the worker still
    // waits, and the other program confirms below that it held its lock all along.
    DWORD type = 0;
    LONG err = -1;
    const QByteArray read = readValue(user.h, QStringLiteral("Value"), &type, &err);
    const bool writerWasWaiting = !writerDone;
    const QByteArray verdict = holder.release();
    writer.join();
    winapi::setRegistryWaitObserver(nullptr);

    EXPECT_TRUE(workerWaited);
    EXPECT_EQ(err, ERROR_SUCCESS);
    EXPECT_EQ(read, text);
    EXPECT_TRUE(writerWasWaiting) << "the read waited for the write on the locked root";
    EXPECT_EQ(verdict, "held");
    EXPECT_EQ(written, ERROR_SUCCESS) << "the write goes through once the other program lets go";
    EXPECT_EQ(holder.finish(), 0) << holder.errors();
}

TEST(RegistryStore, ThreadsWritingTheSameAndOtherRootsAtOnceLoseNothing)
{
    testsupport::TempRegistry store;
    constexpr int kThreads = 4;
    constexpr int kValues = 20;
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValues; ++i) {
                for (const HKEY root : roots) {
                    Key k;
                    const DWORD value = DWORD(t * 1000 + i);
                    if (RegCreateKeyExW(root, QStringLiteral("Software\\Threads\\T%1").arg(t), 0, KEY_ALL_ACCESS,
                                        k.out()) != ERROR_SUCCESS
                        || RegSetValueExW(k.h, QStringLiteral("V%1").arg(i), REG_DWORD,
                                          reinterpret_cast<const BYTE *>(&value), sizeof value) != ERROR_SUCCESS)
                        ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    winapi::closeRegistryStore();
    for (const HKEY root : roots) {
        for (int t = 0; t < kThreads; ++t) {
            Key k;
            ASSERT_EQ(RegOpenKeyExW(root, QStringLiteral("Software\\Threads\\T%1").arg(t), 0, KEY_READ, k.out()),
                      ERROR_SUCCESS);
            DWORD values = 0;
            ASSERT_EQ(RegQueryInfoKeyW(k.h, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
            EXPECT_EQ(values, DWORD(kValues)) << root << ' ' << t;
        }
    }
}

namespace {

// One registry call's answer, and what it meant to wait for other programs' locks.
struct Call
{
    LONG result;
    int waitedMs;
};

// Adds up, root by root, what calls mean to wait for other programs' locks, with a
// short budget per call; puts the store's own back when done. ALSO, when given, is
// called after each planned wait (on the waiting thread, inside the call) with the
// root and what calls on it have meant to wait since its last take().
class WaitTally
{
public:
    explicit WaitTally(int budgetMs, std::function<void(HKEY root, int waitedMs)> also = {})
        : FFormer(winapi::setRegistryBusyTimeout(budgetMs)), FAlso(std::move(also))
    {
        winapi::setRegistryWaitObserver([this](HKEY root, int delayMs) {
            int waited = 0;
            {
                std::lock_guard lock(FMutex);
                waited = FWaitedMs[root] += delayMs;
            }
            if (FAlso)
                FAlso(root, waited);
        });
    }
    ~WaitTally()
    {
        winapi::setRegistryWaitObserver(nullptr);
        winapi::setRegistryBusyTimeout(FFormer);
    }
    WaitTally(const WaitTally &) = delete;
    WaitTally &operator=(const WaitTally &) = delete;

    // What calls on ROOT meant to wait since the last take() of it.
    int take(HKEY root)
    {
        std::lock_guard lock(FMutex);
        return std::exchange(FWaitedMs[root], 0);
    }
    // Makes CALL, a registry call on ROOT, and answers its result with what it meant
    // to wait.
    Call of(const std::function<LONG()> &call, HKEY root = HKEY_CURRENT_USER)
    {
        const LONG result = call();
        return Call{result, take(root)};
    }

private:
    int FFormer;
    std::function<void(HKEY, int)> FAlso;
    std::mutex FMutex;
    std::map<HKEY, int> FWaitedMs;
};

const QString kBusyKey = QStringLiteral("Software\\Busy");

LONG readBusyValue(QByteArray *data, HKEY root = HKEY_CURRENT_USER)
{
    Key k;
    if (const LONG err = RegOpenKeyExW(root, kBusyKey, 0, KEY_READ, k.out()))
        return err;
    DWORD type = 0;
    LONG err = 0;
    *data = readValue(k.h, QStringLiteral("Value"), &type, &err);
    return err;
}

LONG writeBusyValue(const QByteArray &data, HKEY root = HKEY_CURRENT_USER)
{
    Key k;
    if (const LONG err = RegCreateKeyExW(root, kBusyKey, 0, KEY_ALL_ACCESS, k.out()))
        return err;
    return RegSetValueExW(k.h, QStringLiteral("Value"), REG_SZ, reinterpret_cast<const BYTE *>(data.constData()),
                          DWORD(data.size()));
}

} // namespace

TEST(RegistryStore, ARootAnotherProgramHoldsIsWaitedForByOneCallThenTriedWithoutWaiting)
{
    constexpr int kBudgetMs = 150;
    struct Case
    {
        const char *lock;
        bool readsWhileHeld; // a write transaction that lets readers in
    };
    const Case cases[] = {{"immediate", true}, {"exclusive", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lock);
        testsupport::TempRegistry store;
        const QByteArray before = utf16z("before");
        ASSERT_EQ(writeBusyValue(before), ERROR_SUCCESS);
        // The held root is opened afresh by this process, as at a program's start.
        winapi::closeRegistryStore();

        LockHolder holder(HKEY_CURRENT_USER, c.lock);
        ASSERT_TRUE(holder.locked()) << holder.errors();
        WaitTally waits(kBudgetMs);
        QByteArray read;
        const auto readCall = [&] { return waits.of([&] { return readBusyValue(&read); }); };
        const auto writeCall = [&] { return waits.of([] { return writeBusyValue(utf16z("while held")); }); };

        const Call firstRead = readCall();
        const QByteArray readWhileHeld = read;
        const Call firstWrite = writeCall();
        const Call secondWrite = writeCall();
        const Call secondRead = readCall();
        const Call thirdWrite = writeCall();
        ASSERT_EQ(holder.release(), "held") << "the other program held its lock through every call above";

        const LONG refused = c.readsWhileHeld ? ERROR_CANTWRITE : ERROR_CANTREAD;
        EXPECT_EQ(firstWrite.result, refused);
        EXPECT_EQ(secondWrite.result, refused);
        EXPECT_EQ(thirdWrite.result, refused);
        EXPECT_EQ(secondWrite.waitedMs, 0) << "a call after one that waited its whole budget in vain does not wait";
        if (c.readsWhileHeld) {
            EXPECT_EQ(firstRead.result, ERROR_SUCCESS) << "a read takes no write lock";
            EXPECT_EQ(readWhileHeld, before);
            EXPECT_EQ(firstRead.waitedMs, 0);
            EXPECT_EQ(firstWrite.waitedMs, kBudgetMs) << "one budget for the whole call";
            EXPECT_EQ(secondRead.result, ERROR_SUCCESS);
            EXPECT_EQ(secondRead.waitedMs, 0);
            EXPECT_EQ(thirdWrite.waitedMs, kBudgetMs) << "a call that got through gives the next one its whole budget";
        } else {
            EXPECT_EQ(firstRead.result, ERROR_CANTREAD);
            EXPECT_EQ(firstRead.waitedMs, kBudgetMs) << "one budget for the whole call";
            EXPECT_EQ(firstWrite.waitedMs, 0) << "a call after one that waited its whole budget in vain does not wait";
            EXPECT_EQ(secondRead.result, ERROR_CANTREAD);
            EXPECT_EQ(secondRead.waitedMs, 0);
            EXPECT_EQ(thirdWrite.waitedMs, 0);
        }

        // Once the other program has let go, the same process reads and writes again.
        EXPECT_EQ(readBusyValue(&read), ERROR_SUCCESS);
        EXPECT_EQ(read, before);
        const QByteArray after = utf16z("after");
        EXPECT_EQ(writeBusyValue(after), ERROR_SUCCESS);
        EXPECT_EQ(readBusyValue(&read), ERROR_SUCCESS);
        EXPECT_EQ(read, after);
        EXPECT_EQ(waits.take(HKEY_CURRENT_USER), 0);
        EXPECT_EQ(holder.finish(), 0) << holder.errors();
    }
}

TEST(RegistryStore, ARootLetGoIsUsedAtTheNextCallAndWaitedForInFullWhenHeldAgain)
{
    constexpr int kBudgetMs = 150;
    testsupport::TempRegistry store;
    const QByteArray before = utf16z("before");
    ASSERT_EQ(writeBusyValue(before), ERROR_SUCCESS);

    LockHolder holder(HKEY_CURRENT_USER, "exclusive");
    ASSERT_TRUE(holder.locked()) << holder.errors();
    WaitTally waits(kBudgetMs);
    QByteArray read;
    const auto readCall = [&] { return waits.of([&] { return readBusyValue(&read); }); };

    const Call first = readCall();
    const Call write = waits.of([] { return writeBusyValue(utf16z("while held")); });
    const Call third = readCall();
    ASSERT_EQ(holder.release(), "held");
    const Call letGo = readCall();
    const QByteArray readLetGo = read;
    ASSERT_TRUE(holder.take("exclusive"));
    const Call heldAgain = readCall();
    const Call stillHeld = readCall();
    ASSERT_EQ(holder.release(), "held");
    // A call that gets through counts whatever the registry answers it: a missing key.
    Key missing;
    const Call missingKey = waits.of(
        [&] { return RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Missing"), 0, KEY_READ, missing.out()); });
    ASSERT_TRUE(holder.take("exclusive"));
    const Call heldOnceMore = readCall();
    ASSERT_EQ(holder.release(), "held");

    EXPECT_EQ(first.result, ERROR_CANTREAD);
    EXPECT_EQ(first.waitedMs, kBudgetMs) << "the first call waits one budget";
    for (const Call &call : {write, third}) {
        EXPECT_EQ(call.result, ERROR_CANTREAD) << "a call while the root is still held fails";
        EXPECT_EQ(call.waitedMs, 0) << "a call after one that waited its whole budget in vain does not wait";
    }
    EXPECT_EQ(letGo.result, ERROR_SUCCESS) << "a root let go is used at the next call";
    EXPECT_EQ(letGo.waitedMs, 0);
    EXPECT_EQ(readLetGo, before);
    EXPECT_EQ(heldAgain.result, ERROR_CANTREAD);
    EXPECT_EQ(heldAgain.waitedMs, kBudgetMs) << "after a call got through, a lock is waited for in full again";
    EXPECT_EQ(stillHeld.result, ERROR_CANTREAD);
    EXPECT_EQ(stillHeld.waitedMs, 0);
    EXPECT_EQ(missingKey.result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missingKey.waitedMs, 0);
    EXPECT_EQ(heldOnceMore.result, ERROR_CANTREAD);
    EXPECT_EQ(heldOnceMore.waitedMs, kBudgetMs) << "a call answered a missing key got through as well";
    EXPECT_EQ(holder.finish(), 0) << holder.errors();
}

TEST(RegistryStore, ARootFoundHeldLeavesTheWaitOfCallsOnAnotherRootWhole)
{
    constexpr int kBudgetMs = 150;
    testsupport::TempRegistry store;
    ASSERT_EQ(writeBusyValue(utf16z("user")), ERROR_SUCCESS);
    ASSERT_EQ(writeBusyValue(utf16z("machine"), HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    LockHolder user(HKEY_CURRENT_USER, "exclusive");
    ASSERT_TRUE(user.locked()) << user.errors();
    LockHolder machine(HKEY_LOCAL_MACHINE, "exclusive");
    ASSERT_TRUE(machine.locked()) << machine.errors();
    WaitTally waits(kBudgetMs);
    const auto readCall = [&](HKEY root) {
        QByteArray read;
        return waits.of([&] { return readBusyValue(&read, root); }, root);
    };

    const Call userFirst = readCall(HKEY_CURRENT_USER);
    const Call userSecond = readCall(HKEY_CURRENT_USER);
    const Call machineFirst = readCall(HKEY_LOCAL_MACHINE);
    const Call machineSecond = readCall(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(user.release(), "held");
    const Call userLetGo = readCall(HKEY_CURRENT_USER);
    const Call machineStillHeld = readCall(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(machine.release(), "held");

    EXPECT_EQ(userFirst.result, ERROR_CANTREAD);
    EXPECT_EQ(userFirst.waitedMs, kBudgetMs);
    EXPECT_EQ(userSecond.result, ERROR_CANTREAD);
    EXPECT_EQ(userSecond.waitedMs, 0);
    EXPECT_EQ(machineFirst.result, ERROR_CANTREAD);
    EXPECT_EQ(machineFirst.waitedMs, kBudgetMs) << "a root found held spares no other root its wait";
    EXPECT_EQ(machineSecond.result, ERROR_CANTREAD);
    EXPECT_EQ(machineSecond.waitedMs, 0);
    EXPECT_EQ(userLetGo.result, ERROR_SUCCESS);
    EXPECT_EQ(machineStillHeld.result, ERROR_CANTREAD);
    EXPECT_EQ(machineStillHeld.waitedMs, 0) << "a root let go gives no other root its wait back";
    EXPECT_EQ(user.finish(), 0) << user.errors();
    EXPECT_EQ(machine.finish(), 0) << machine.errors();
}

// A call that meets the other program's lock in two statements still waits one budget
// in all. A key's creation first reads the root's key, then takes the write lock. The
// other program shuts readers out until the read has waited a while, then lets them in
// but keeps writers out: the read gets through, and the write lock is waited for with
// what is left of the call's budget, not with a budget of its own.
TEST(RegistryStore, OneCallWaitsOneBudgetHoweverManyOfItsStatementsMeetTheLock)
{
    constexpr int kBudgetMs = 300;
    testsupport::TempRegistry store;
    ASSERT_EQ(writeBusyValue(utf16z("before")), ERROR_SUCCESS);

    LockHolder holder(HKEY_CURRENT_USER, "exclusive");
    ASSERT_TRUE(holder.locked()) << holder.errors();
    bool readersLetIn = false;
    int waitedBeforeReadersLetIn = -1;
    WaitTally waits(kBudgetMs, [&](HKEY root, int waitedMs) {
        if (root != HKEY_CURRENT_USER || waitedBeforeReadersLetIn >= 0 || waitedMs < kBudgetMs / 4)
            return;
        // Still inside the read's wait: its next try finds readers let in.
        waitedBeforeReadersLetIn = waitedMs;
        readersLetIn = holder.take("immediate");
    });
    Key k;
    const LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Busy\\New"), 0, KEY_ALL_ACCESS,
                                         k.out());
    const int waited = waits.take(HKEY_CURRENT_USER);
    ASSERT_EQ(holder.release(), "held");

    ASSERT_TRUE(readersLetIn) << holder.errors();
    EXPECT_GT(waitedBeforeReadersLetIn, 0);
    EXPECT_LT(waitedBeforeReadersLetIn, kBudgetMs) << "the read got through within the budget";
    EXPECT_EQ(created, ERROR_CANTWRITE) << "the read got through, the write lock did not";
    EXPECT_EQ(waited, kBudgetMs) << "one budget for the whole call, however many statements meet the lock";
    EXPECT_EQ(holder.finish(), 0) << holder.errors();
}
