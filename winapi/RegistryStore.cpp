#include "RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace winapi {

namespace {

constexpr qint64 kRootId = 1;
// How long one call waits in all for another process's lock on a root (while no
// earlier call on the root has waited so long in vain: see Database::heldElsewhere).
constexpr int kBusyTimeoutMs = 20000;
constexpr REGSAM kAllRights = KEY_ALL_ACCESS;
// What a user who may not write a root is still refused on every key of it.
constexpr REGSAM kChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr HKEY kFirstHandle = 0x1000;

const char *const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, access INTEGER);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_name ON vals(key, fold);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, '', '');";
// What kSchema makes, as sqlite_master names it.
const char *const kSchemaObjects =
    "SELECT count(*) FROM sqlite_master WHERE name IN ('keys', 'keys_child', 'vals', 'vals_name')";
constexpr qint64 kSchemaObjectCount = 4;

bool isPredefined(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE
        || key == HKEY_USERS || key == HKEY_CURRENT_CONFIG;
}

QString rootName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
    default: return {};
    }
}

QString fold(const QString &name) { return name.toCaseFolded(); }

// Root ignores permission bits, so a file or folder that grants nobody write access
// counts as read-only for every user: that is how a machine-wide root is made
// read-only for a test that runs as root.
bool mayWrite(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    if ((st.st_mode & 0222) == 0)
        return false;
    return ::access(native.constData(), W_OK) == 0;
}

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        FRc = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(FStmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepared() const { return FRc == SQLITE_OK && FStmt; }
    int rc() const { return FRc; }

    Statement &bind(int index, qint64 value)
    {
        if (FStmt)
            sqlite3_bind_int64(FStmt, index, value);
        return *this;
    }
    Statement &bind(int index, const QString &value)
    {
        if (FStmt)
            sqlite3_bind_text16(FStmt, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bindBlob(int index, const BYTE *data, DWORD size)
    {
        // A null pointer would bind SQL NULL; an empty value is an empty blob.
        static const char kEmpty = 0;
        if (FStmt)
            sqlite3_bind_blob(FStmt, index, size ? static_cast<const void *>(data) : &kEmpty, int(size),
                              SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (!prepared())
            return FRc == SQLITE_OK ? SQLITE_ERROR : FRc;
        FRc = sqlite3_step(FStmt);
        return FRc;
    }
    qint64 int64(int column) const { return sqlite3_column_int64(FStmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(FStmt, column) == SQLITE_NULL; }
    QString text(int column) const
    {
        const auto *chars = static_cast<const char16_t *>(sqlite3_column_text16(FStmt, column));
        const int bytes = sqlite3_column_bytes16(FStmt, column);
        return chars ? QString::fromUtf16(chars, bytes / 2) : QString();
    }
    QByteArray blob(int column) const
    {
        const void *data = sqlite3_column_blob(FStmt, column);
        const int bytes = sqlite3_column_bytes(FStmt, column);
        return data && bytes > 0 ? QByteArray(static_cast<const char *>(data), bytes) : QByteArray();
    }

private:
    sqlite3_stmt *FStmt = nullptr;
    int FRc = SQLITE_OK;
};

// Another connection's lock that outlasted the call's wait: it passes, so the next
// call tries again.
bool isBusy(int sqliteRc)
{
    const int primary = sqliteRc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

LONG errorOf(int sqliteRc, LONG otherwise)
{
    switch (sqliteRc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    default: return otherwise;
    }
}

struct Database
{
    HKEY root = 0;
    QString file;
    // Serialises this process's calls on the root: one connection, one transaction at
    // a time. It is the only lock held while SQLite waits for another process.
    std::mutex mutex;
    bool opened = false;
    bool ready = false;      // the schema is known to be there
    sqlite3 *db = nullptr;   // null: the root has no database and nobody may create it
    bool writable = false;
    LONG broken = ERROR_SUCCESS;
    // Waiting for other processes' locks, counted in planned sleeps as SQLite's own
    // busy timeout counts them. Every call on the root gets one budget, however many
    // statements it runs: BUDGETMS, of which it has spent WAITEDMS. A call that spent
    // it all and still met the lock leaves the root HELDELSEWHERE: later calls get no
    // budget (they try once), until a call to which SQLite answers no busy, whatever
    // the registry's answer, gives the full budget back.
    bool heldElsewhere = false;
    int budgetMs = 0;
    int waitedMs = 0;
    bool answeredBusy = false; // SQLite answered busy to the current call

    // With the root's lock taken for a call; FULLBUDGETMS is what a call may wait.
    void beginCall(int fullBudgetMs)
    {
        budgetMs = heldElsewhere ? 0 : fullBudgetMs;
        waitedMs = 0;
        answeredBusy = false;
    }
    // With the lock still taken as the call ends. SQLite answers busy only where
    // waitForLock gave up, which it does once the call's budget is spent (no call here
    // asks for a write lock while it holds a read lock, SQLite's one case of answering
    // busy without asking the handler).
    void endCall() { heldElsewhere = answeredBusy; }

    ~Database()
    {
        if (db)
            sqlite3_close(db);
    }

    bool exec(const char *sql, int *rcOut = nullptr) const
    {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rcOut)
            *rcOut = rc;
        return rc == SQLITE_OK;
    }
};

// One write: BEGIN IMMEDIATE takes the write lock up front, so two writers queue on
// the busy timeout instead of deadlocking on a lock upgrade; leaving the scope
// without commit() rolls back.
class Transaction
{
public:
    explicit Transaction(const Database &d) : FDb(d) { FActive = FDb.exec("BEGIN IMMEDIATE", &FRc); }
    ~Transaction()
    {
        if (FActive)
            FDb.exec("ROLLBACK");
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool active() const { return FActive; }
    int rc() const { return FRc; }
    LONG error() const { return errorOf(FRc, ERROR_CANTWRITE); }
    LONG commit()
    {
        if (!FActive)
            return error();
        if (!FDb.exec("COMMIT", &FRc))
            return error();
        FActive = false;
        return ERROR_SUCCESS;
    }

private:
    const Database &FDb;
    bool FActive = false;
    int FRc = SQLITE_OK;
};

struct KeyHandle
{
    HKEY root = 0;
    QStringList path;   // from the root, as the key is stored (after view redirection)
    qint64 id = 0;
    REGSAM access = 0;
};

// What the whole process shares: the open handles and the databases. Its lock guards
// only these tables and is never held while a database is used, so a root whose
// database another process has locked holds up no call on any other root.
struct Store
{
    std::mutex mutex;
    std::map<QString, std::shared_ptr<Database>> databases;
    std::map<HKEY, KeyHandle> handles;
    HKEY nextHandle = kFirstHandle;
    std::function<void(const char *)> fault;
    std::function<void(HKEY, int)> waitObserver;
    int busyTimeoutMs = kBusyTimeoutMs;
};

Store &store()
{
    static Store s;
    return s;
}

void callFault(const char *call)
{
    std::function<void(const char *)> fault;
    {
        std::lock_guard lock(store().mutex);
        fault = store().fault;
    }
    if (fault)
        fault(call);
}

// SQLite's busy handler, run with the root's lock taken: waits for another
// connection's lock in growing steps, as sqlite3_busy_timeout() would, but against the
// whole call's budget rather than one statement's, so a call that meets a lock in
// several statements still gives up once. Giving up makes SQLite answer busy.
int waitForLock(void *context, int attempt)
{
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(std::size(kDelaysMs));
    auto *d = static_cast<Database *>(context);
    if (d->waitedMs >= d->budgetMs) {
        d->answeredBusy = true;
        return 0;
    }
    std::function<void(HKEY, int)> observer;
    {
        std::lock_guard lock(store().mutex);
        observer = store().waitObserver;
    }
    const int delay = std::min(kDelaysMs[std::min(attempt, kSteps - 1)], d->budgetMs - d->waitedMs);
    d->waitedMs += delay;
    if (observer)
        observer(d->root, delay);
    sqlite3_sleep(delay);
    return 1;
}

// How many of the schema's objects D holds, and whether its root key is there; a read
// only. Its statements are done with when it returns, so no read lock outlives it.
LONG readSchema(const Database &d, qint64 *objects, bool *rootKey, int *rc)
{
    Statement count(d.db, kSchemaObjects);
    *rc = count.step();
    if (*rc != SQLITE_ROW)
        return errorOf(*rc, ERROR_CANTREAD);
    *objects = count.int64(0);
    *rootKey = false;
    *rc = SQLITE_OK;
    if (*objects != kSchemaObjectCount)
        return ERROR_SUCCESS;
    Statement root(d.db, "SELECT 1 FROM keys WHERE id=1");
    *rc = root.step();
    if (*rc != SQLITE_ROW && *rc != SQLITE_DONE)
        return errorOf(*rc, ERROR_CANTREAD);
    *rootKey = *rc == SQLITE_ROW;
    *rc = SQLITE_OK;
    return ERROR_SUCCESS;
}

// Makes sure D's schema is there: a read when it is, the one write that makes it when
// it is not, so opening a root for reading never waits for another writer. Answers the
// error, with the SQLite code behind it in *RC.
LONG ensureSchema(Database *d, int *rc)
{
    if (d->writable) {
        // A rollback journal with full syncs: a committed write survives a crash of
        // the writer, and a half-done one is rolled back by the next opener.
        if (!d->exec("PRAGMA synchronous=FULL", rc))
            return errorOf(*rc, ERROR_CANTREAD);
        if (!d->exec("PRAGMA journal_mode=DELETE", rc) && !isBusy(*rc))
            return errorOf(*rc, ERROR_CANTREAD);
    }
    qint64 objects = 0;
    bool rootKey = false;
    if (const LONG err = readSchema(*d, &objects, &rootKey, rc))
        return err;
    if (!d->writable) {
        if (objects == 0) {
            // An empty file nobody may write: the root simply holds no keys.
            sqlite3_close(d->db);
            d->db = nullptr;
        }
        return ERROR_SUCCESS;
    }
    if (rootKey)
        return ERROR_SUCCESS;
    Transaction tx(*d);
    if (!tx.active()) {
        *rc = tx.rc();
        return tx.error();
    }
    if (!d->exec(kSchema, rc))
        return errorOf(*rc, ERROR_CANTWRITE);
    const LONG err = tx.commit();
    *rc = tx.rc();
    return err;
}

// Opens D's database on its first use and makes sure of its schema, with D's lock
// held. A failure is kept as the root's for good, except another process's lock,
// which later calls try again.
LONG openDatabase(Database *d)
{
    if (!d->opened) {
        d->opened = true;
        const QFileInfo info(d->file);
        const QString dir = info.absolutePath();
        const bool exists = info.exists();
        if (!exists)
            QDir().mkpath(dir);
        d->writable = mayWrite(dir) && (!exists || mayWrite(d->file));
        if (!exists && !d->writable) {
            d->ready = true;
            return ERROR_SUCCESS;
        }
        const int flags = d->writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(QFile::encodeName(d->file).constData(), &d->db, flags, nullptr) != SQLITE_OK) {
            d->broken = ERROR_CANTREAD;
            return d->broken;
        }
        sqlite3_busy_handler(d->db, &waitForLock, d);
        sqlite3_extended_result_codes(d->db, 0);
    }
    if (d->broken || d->ready)
        return d->broken;
    int rc = SQLITE_OK;
    const LONG err = ensureSchema(d, &rc);
    if (!err)
        d->ready = true;
    else if (!isBusy(rc))
        d->broken = err;
    return err;
}

// The database of ROOT from the cache, made (not yet opened) when missing; with the
// store's lock held.
std::shared_ptr<Database> database(HKEY root)
{
    const QString file = registryStoreFile(root);
    auto &cache = store().databases;
    const auto it = cache.find(file);
    if (it != cache.end())
        return it->second;
    auto d = std::make_shared<Database>();
    d->root = root;
    d->file = file;
    cache.emplace(file, d);
    return d;
}

REGSAM effectiveGrant(const Database &d, const std::optional<qint64> &stored)
{
    REGSAM grant = stored ? REGSAM(*stored) : kAllRights;
    if (!d.writable)
        grant &= ~kChangeRights;
    return grant;
}

bool allowed(REGSAM desired, REGSAM grant)
{
    desired &= ~KEY_WOW64_RES;
    if (desired & MAXIMUM_ALLOWED)
        return true;
    return (desired & ~grant) == 0;
}

REGSAM grantedAccess(REGSAM desired, REGSAM grant)
{
    return (desired & MAXIMUM_ALLOWED) ? grant : (desired & ~KEY_WOW64_RES);
}

QStringList splitKey(const QString &subKey)
{
    return subKey.split(u'\\', Qt::SkipEmptyParts);
}

// A name that starts with a separator is no sub-key name. Read as the key itself, a
// name of separators only would be the root, and deleting its tree would empty the
// whole root.
bool badSubKey(const QString &subKey)
{
    return subKey.startsWith(u'\\');
}

// A 32-bit program's view of HKEY_LOCAL_MACHINE\SOFTWARE is SOFTWARE\WOW6432Node.
QStringList viewPath(HKEY root, QStringList path, REGSAM sam)
{
    if (root != HKEY_LOCAL_MACHINE || (sam & KEY_WOW64_64KEY) || path.isEmpty())
        return path;
    if (fold(path[0]) == QLatin1String("software")
        && (path.size() < 2 || fold(path[1]) != QLatin1String("wow6432node")))
        path.insert(1, QStringLiteral("WOW6432Node"));
    return path;
}

struct Found
{
    qint64 id = 0;
    std::optional<qint64> access;
};

// The child NAME of PARENT, or id 0.
Found findChild(const Database &d, qint64 parent, const QString &name, int *rc)
{
    Statement q(d.db, "SELECT id, access FROM keys WHERE parent=?1 AND fold=?2");
    q.bind(1, parent).bind(2, fold(name));
    Found f;
    *rc = q.step();
    if (*rc == SQLITE_ROW) {
        f.id = q.int64(0);
        if (!q.isNull(1))
            f.access = q.int64(1);
        *rc = SQLITE_OK;
    } else if (*rc == SQLITE_DONE) {
        *rc = SQLITE_OK;
    }
    return f;
}

std::optional<qint64> rootAccess(const Database &d, int *rc)
{
    Statement q(d.db, "SELECT access FROM keys WHERE id=1");
    *rc = q.step();
    if (*rc != SQLITE_ROW)
        return std::nullopt;
    *rc = SQLITE_OK;
    return q.isNull(0) ? std::nullopt : std::optional<qint64>(q.int64(0));
}

// Walks PATH from the root: the key's id (0 when missing) and its stored grant.
LONG findKey(const Database &d, const QStringList &path, Found *out)
{
    *out = Found{};
    if (!d.db)
        return path.isEmpty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    int rc = SQLITE_OK;
    Found current{kRootId, rootAccess(d, &rc)};
    if (rc != SQLITE_OK)
        return errorOf(rc, ERROR_CANTREAD);
    for (const QString &name : path) {
        current = findChild(d, current.id, name, &rc);
        if (rc != SQLITE_OK)
            return errorOf(rc, ERROR_CANTREAD);
        if (!current.id)
            return ERROR_FILE_NOT_FOUND;
    }
    *out = current;
    return ERROR_SUCCESS;
}

bool keyAlive(const Database &d, qint64 id)
{
    if (!d.db)
        return id == kRootId;
    Statement q(d.db, "SELECT 1 FROM keys WHERE id=?1");
    q.bind(1, id);
    return q.step() == SQLITE_ROW;
}

// One call's hold on a key: its handle, its root's database, and that root's lock,
// which stays taken until the call ends. Declared before the call's statements and
// transaction, it outlives them, so the call ends once they are done with.
struct Access
{
    KeyHandle handle;
    std::shared_ptr<Database> db;
    std::unique_lock<std::mutex> lock;

    Access() = default;
    Access(const Access &) = delete;
    Access &operator=(const Access &) = delete;
    ~Access()
    {
        if (lock.owns_lock())
            db->endCall();
    }
};

// The handle KEY with its database, opened and locked for this call; predefined roots
// are answered with the rights their database allows. The store's lock is let go
// before the root's own lock is taken.
LONG resolve(HKEY key, Access *a)
{
    const bool predefined = isPredefined(key);
    int budgetMs = 0;
    {
        std::lock_guard lock(store().mutex);
        if (predefined) {
            a->handle = KeyHandle{key, {}, kRootId, 0};
        } else {
            const auto it = store().handles.find(key);
            if (it == store().handles.end())
                return ERROR_INVALID_HANDLE;
            a->handle = it->second;
        }
        a->db = database(a->handle.root);
        budgetMs = store().busyTimeoutMs;
    }
    a->lock = std::unique_lock(a->db->mutex);
    Database &d = *a->db;
    d.beginCall(budgetMs);
    if (const LONG err = openDatabase(&d))
        return err;
    if (!predefined)
        return keyAlive(d, a->handle.id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    int rc = SQLITE_OK;
    const auto stored = d.db ? rootAccess(d, &rc) : std::nullopt;
    if (rc != SQLITE_OK)
        return errorOf(rc, ERROR_CANTREAD);
    a->handle.access = effectiveGrant(d, stored);
    return ERROR_SUCCESS;
}

// The handle KEY when it was opened with every right in NEEDED; a change also needs
// a database the user may write.
LONG resolveWith(HKEY key, REGSAM needed, Access *a)
{
    if (const LONG err = resolve(key, a))
        return err;
    if ((a->handle.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    if ((needed & kChangeRights) && (!a->db->writable || !a->db->db))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Row INDEX of QUERY (bound to the key's id and the index) handed to TAKE.
LONG enumerate(HKEY key, DWORD index, REGSAM needed, const char *query,
               const std::function<void(const Statement &)> &take)
{
    Access a;
    if (const LONG err = resolveWith(key, needed, &a))
        return err;
    if (!a.db->db)
        return ERROR_NO_MORE_ITEMS;
    Statement q(a.db->db, query);
    q.bind(1, a.handle.id).bind(2, qint64(index));
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return errorOf(rc, ERROR_CANTREAD);
    take(q);
    return ERROR_SUCCESS;
}

HKEY addHandle(const KeyHandle &h)
{
    std::lock_guard lock(store().mutex);
    Store &s = store();
    const HKEY key = s.nextHandle;
    s.nextHandle += 4;
    s.handles.emplace(key, h);
    return key;
}

// Opens SUBKEY below the key BASE holds (KEY its handle).
LONG openKey(const Access &base, HKEY key, const QString &subKey, REGSAM samDesired, HKEY *result)
{
    if (badSubKey(subKey))
        return ERROR_BAD_PATHNAME;
    const QStringList components = splitKey(subKey);
    if (components.isEmpty() && isPredefined(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    const KeyHandle &h = base.handle;
    const QStringList path = components.isEmpty() ? h.path : viewPath(h.root, h.path + components, samDesired);
    Found found;
    if (const LONG err = findKey(*base.db, path, &found))
        return err;
    const REGSAM grant = effectiveGrant(*base.db, found.access);
    if (!allowed(samDesired, grant))
        return ERROR_ACCESS_DENIED;
    *result = addHandle(KeyHandle{h.root, path, found.id, grantedAccess(samDesired, grant)});
    return ERROR_SUCCESS;
}

} // namespace

QString registryStoreDir(HKEY root)
{
    const QString moved = qEnvironmentVariable("DISPERSA_REGISTRY_DIR");
    if (!moved.isEmpty())
        return QDir::cleanPath(moved);
    if (root == HKEY_CURRENT_USER)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/dispersa/registry");
    return QStringLiteral("/var/lib/dispersa/registry");
}

QString registryStoreFile(HKEY root)
{
    return registryStoreDir(root) + u'/' + rootName(root) + QStringLiteral(".db");
}

void closeRegistryStore()
{
    std::lock_guard lock(store().mutex);
    store().handles.clear();
    store().databases.clear();
}

void setRegistryFault(std::function<void(const char *call)> fault)
{
    std::lock_guard lock(store().mutex);
    store().fault = std::move(fault);
}

void setRegistryWaitObserver(std::function<void(HKEY root, int delayMs)> observer)
{
    std::lock_guard lock(store().mutex);
    store().waitObserver = std::move(observer);
}

int setRegistryBusyTimeout(int milliseconds)
{
    std::lock_guard lock(store().mutex);
    return std::exchange(store().busyTimeoutMs, milliseconds < 0 ? kBusyTimeoutMs : milliseconds);
}

LONG RegSetKeyAccess(HKEY key, const QString &subKey, REGSAM granted)
{
    callFault("RegSetKeyAccess");
    Access a;
    if (const LONG err = resolve(key, &a))
        return err;
    const Database &d = *a.db;
    if (!d.writable || !d.db)
        return ERROR_ACCESS_DENIED;
    if (badSubKey(subKey))
        return ERROR_BAD_PATHNAME;
    const QStringList components = splitKey(subKey);
    const QStringList path = components.isEmpty() ? a.handle.path
                                                  : viewPath(a.handle.root, a.handle.path + components, granted);
    Transaction tx(d);
    if (!tx.active())
        return tx.error();
    Found found;
    if (const LONG err = findKey(d, path, &found))
        return err;
    Statement q(d.db, "UPDATE keys SET access=?1 WHERE id=?2");
    q.bind(1, qint64(granted & ~KEY_WOW64_RES)).bind(2, found.id);
    if (q.step() != SQLITE_DONE)
        return errorOf(q.rc(), ERROR_CANTWRITE);
    return tx.commit();
}

} // namespace winapi

using namespace winapi;

LONG RegOpenKeyExW(HKEY key, const QString &subKey, DWORD, REGSAM samDesired, HKEY *result)
{
    callFault("RegOpenKeyExW");
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    Access a;
    if (const LONG err = resolve(key, &a))
        return err;
    return openKey(a, key, subKey, samDesired, result);
}

LONG RegCreateKeyExW(HKEY key, const QString &subKey, DWORD options, REGSAM samDesired, HKEY *result,
                     DWORD *disposition)
{
    callFault("RegCreateKeyExW");
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    if (options != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    Access a;
    if (const LONG err = resolve(key, &a))
        return err;
    if (badSubKey(subKey))
        return ERROR_BAD_PATHNAME;
    const QStringList components = splitKey(subKey);
    if (components.isEmpty()) {
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return openKey(a, key, subKey, samDesired, result);
    }
    const Database &d = *a.db;
    const QStringList path = viewPath(a.handle.root, a.handle.path + components, samDesired);
    if (!d.writable || !d.db) {
        // Nothing may be created; an existing key still opens with the rights allowed.
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        const LONG err = openKey(a, key, subKey, samDesired, result);
        return err == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : err;
    }

    Transaction tx(d);
    if (!tx.active())
        return tx.error();
    int rc = SQLITE_OK;
    Found current{kRootId, rootAccess(d, &rc)};
    if (rc != SQLITE_OK)
        return errorOf(rc, ERROR_CANTREAD);
    bool created = false;
    for (const QString &name : path) {
        Found child = findChild(d, current.id, name, &rc);
        if (rc != SQLITE_OK)
            return errorOf(rc, ERROR_CANTREAD);
        if (!child.id) {
            if (!(effectiveGrant(d, current.access) & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            Statement insert(d.db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
            insert.bind(1, current.id).bind(2, name).bind(3, fold(name));
            if (insert.step() != SQLITE_DONE)
                return errorOf(insert.rc(), ERROR_CANTWRITE);
            child.id = sqlite3_last_insert_rowid(d.db);
            created = true;
        }
        current = child;
    }
    const REGSAM grant = effectiveGrant(d, current.access);
    if (!allowed(samDesired, grant))
        return ERROR_ACCESS_DENIED;
    if (const LONG err = tx.commit())
        return err;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = addHandle(KeyHandle{a.handle.root, path, current.id, grantedAccess(samDesired, grant)});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (isPredefined(key))
        return ERROR_SUCCESS;
    std::lock_guard lock(store().mutex);
    return store().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY key)
{
    // Every write is committed durably when it returns; nothing is left to flush.
    std::lock_guard lock(store().mutex);
    return isPredefined(key) || store().handles.count(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, const QString &valueName, DWORD *type, BYTE *data, DWORD *cbData)
{
    callFault("RegQueryValueExW");
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    Access a;
    if (const LONG err = resolveWith(key, KEY_QUERY_VALUE, &a))
        return err;
    if (!a.db->db)
        return ERROR_FILE_NOT_FOUND;
    Statement q(a.db->db, "SELECT type, data FROM vals WHERE key=?1 AND fold=?2");
    q.bind(1, a.handle.id).bind(2, fold(valueName));
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return errorOf(rc, ERROR_CANTREAD);
    const QByteArray bytes = q.blob(1);
    if (type)
        *type = DWORD(q.int64(0));
    const DWORD size = DWORD(bytes.size());
    if (data) {
        if (*cbData < size) {
            *cbData = size;
            return ERROR_MORE_DATA;
        }
        if (size)
            std::memcpy(data, bytes.constData(), size);
    }
    if (cbData)
        *cbData = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const QString &valueName, DWORD type, const BYTE *data, DWORD cbData)
{
    callFault("RegSetValueExW");
    if (!data && cbData)
        return ERROR_INVALID_PARAMETER;
    Access a;
    if (const LONG err = resolveWith(key, KEY_SET_VALUE, &a))
        return err;
    const Database &d = *a.db;
    const qint64 id = a.handle.id;
    Transaction tx(d);
    if (!tx.active())
        return tx.error();
    if (!keyAlive(d, id))
        return ERROR_KEY_DELETED;
    // Rewriting a value with what it already holds changes no page, so the commit
    // needs no sync: start-up rewrites its registration on every run.
    Statement same(d.db, "SELECT 1 FROM vals WHERE key=?1 AND fold=?2 AND name=?3 AND type=?4 AND data=?5");
    same.bind(1, id).bind(2, fold(valueName)).bind(3, valueName).bind(4, qint64(type)).bindBlob(5, data, cbData);
    if (same.step() == SQLITE_ROW)
        return tx.commit();
    Statement q(d.db,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    q.bind(1, id).bind(2, valueName).bind(3, fold(valueName)).bind(4, qint64(type)).bindBlob(5, data, cbData);
    if (q.step() != SQLITE_DONE)
        return errorOf(q.rc(), ERROR_CANTWRITE);
    return tx.commit();
}

LONG RegDeleteValueW(HKEY key, const QString &valueName)
{
    callFault("RegDeleteValueW");
    Access a;
    if (const LONG err = resolveWith(key, KEY_SET_VALUE, &a))
        return err;
    const Database &d = *a.db;
    Transaction tx(d);
    if (!tx.active())
        return tx.error();
    Statement q(d.db, "DELETE FROM vals WHERE key=?1 AND fold=?2");
    q.bind(1, a.handle.id).bind(2, fold(valueName));
    if (q.step() != SQLITE_DONE)
        return errorOf(q.rc(), ERROR_CANTWRITE);
    if (sqlite3_changes(d.db) == 0)
        return ERROR_FILE_NOT_FOUND;
    return tx.commit();
}

LONG RegDeleteKeyExW(HKEY key, const QString &subKey, REGSAM samDesired, DWORD)
{
    callFault("RegDeleteKeyExW");
    Access a;
    if (const LONG err = resolve(key, &a))
        return err;
    if (badSubKey(subKey))
        return ERROR_BAD_PATHNAME;
    const QStringList components = splitKey(subKey);
    const QStringList path = components.isEmpty() ? a.handle.path
                                                  : viewPath(a.handle.root, a.handle.path + components, samDesired);
    if (path.isEmpty())
        return ERROR_ACCESS_DENIED; // a predefined root is never deleted
    const Database &d = *a.db;
    if (!d.db)
        return ERROR_FILE_NOT_FOUND;
    if (!d.writable)
        return ERROR_ACCESS_DENIED;
    Transaction tx(d);
    if (!tx.active())
        return tx.error();
    Found found;
    if (const LONG err = findKey(d, path, &found))
        return err;
    if (!(effectiveGrant(d, found.access) & DELETE))
        return ERROR_ACCESS_DENIED;
    Statement children(d.db, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
    children.bind(1, found.id);
    const int rc = children.step();
    if (rc == SQLITE_ROW)
        return ERROR_ACCESS_DENIED; // only a key without sub-keys can go
    if (rc != SQLITE_DONE)
        return errorOf(rc, ERROR_CANTREAD);
    Statement values(d.db, "DELETE FROM vals WHERE key=?1");
    values.bind(1, found.id);
    if (values.step() != SQLITE_DONE)
        return errorOf(values.rc(), ERROR_CANTWRITE);
    Statement self(d.db, "DELETE FROM keys WHERE id=?1");
    self.bind(1, found.id);
    if (self.step() != SQLITE_DONE)
        return errorOf(self.rc(), ERROR_CANTWRITE);
    return tx.commit();
}

LONG RegDeleteKeyW(HKEY key, const QString &subKey)
{
    return RegDeleteKeyExW(key, subKey, 0, 0);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, QString *name)
{
    callFault("RegEnumKeyExW");
    if (!name)
        return ERROR_INVALID_PARAMETER;
    return enumerate(key, index, KEY_ENUMERATE_SUB_KEYS,
                     "SELECT name FROM keys WHERE parent=?1 ORDER BY fold, id LIMIT 1 OFFSET ?2",
                     [&](const Statement &row) { *name = row.text(0); });
}

LONG RegEnumValueW(HKEY key, DWORD index, QString *name, DWORD *type, DWORD *cbData)
{
    callFault("RegEnumValueW");
    if (!name)
        return ERROR_INVALID_PARAMETER;
    return enumerate(key, index, KEY_QUERY_VALUE,
                     "SELECT name, type, length(data) FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2",
                     [&](const Statement &row) {
                         *name = row.text(0);
                         if (type)
                             *type = DWORD(row.int64(1));
                         if (cbData)
                             *cbData = DWORD(row.int64(2));
                     });
}

LONG RegQueryInfoKeyW(HKEY key, DWORD *subKeys, DWORD *maxSubKeyLen, DWORD *values, DWORD *maxValueNameLen,
                      DWORD *maxValueLen)
{
    callFault("RegQueryInfoKeyW");
    Access a;
    if (const LONG err = resolveWith(key, KEY_QUERY_VALUE, &a))
        return err;
    sqlite3 *db = a.db->db;
    DWORD counts[5] = {0, 0, 0, 0, 0};
    if (db) {
        Statement k(db, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?1");
        k.bind(1, a.handle.id);
        if (k.step() != SQLITE_ROW)
            return errorOf(k.rc(), ERROR_CANTREAD);
        Statement v(db,
                    "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
                    " FROM vals WHERE key=?1");
        v.bind(1, a.handle.id);
        if (v.step() != SQLITE_ROW)
            return errorOf(v.rc(), ERROR_CANTREAD);
        counts[0] = DWORD(k.int64(0));
        counts[1] = DWORD(k.int64(1));
        counts[2] = DWORD(v.int64(0));
        counts[3] = DWORD(v.int64(1));
        counts[4] = DWORD(v.int64(2));
    }
    DWORD *outs[5] = {subKeys, maxSubKeyLen, values, maxValueNameLen, maxValueLen};
    for (int i = 0; i < 5; ++i)
        if (outs[i])
            *outs[i] = counts[i];
    return ERROR_SUCCESS;
}
