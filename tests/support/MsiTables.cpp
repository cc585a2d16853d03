/*
 * Copies one table of a package into text: the database is opened read-only, a SELECT is run, the
 * column names are taken, then records are fetched until none comes. Lookups by key and column
 * work on that copy alone, long after the database is closed. A step that fails before the
 * fetching returns early with its message.
 */
#include "MsiTables.h"

#include <libmsi.h>

namespace testmsi {

namespace {

// Owns one reference. Locals are destroyed in reverse order, so in readTable the query goes before
// its database.
template <typename T>
struct Ref {
    T *p = nullptr;
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
};

struct Error {
    GError *e = nullptr;
    ~Error() { g_clear_error(&e); }
    QString text() const { return e ? QString::fromUtf8(e->message) : QStringLiteral("unknown error"); }
};

QStringList recordStrings(LibmsiRecord *record)
{
    QStringList out;
    const guint count = libmsi_record_get_field_count(record);
    // Columns count from 1: a record of 3 fields is read at 1, 2 and 3.
    for (guint i = 1; i <= count; ++i) {
        gchar *text = libmsi_record_get_string(record, i);
        out << QString::fromUtf8(text ? text : "");
        g_free(text);
    }
    return out;
}

} // namespace

QStringList Table::row(const QString &key) const
{
    for (const QStringList &r : rows)
        if (!r.isEmpty() && r.first() == key)
            return r;
    return {};
}

QString Table::value(const QString &key, const QString &column) const
{
    const QStringList r = row(key);
    const qsizetype index = columns.indexOf(column);
    // An unknown column gives index -1 and an unknown key an empty row; both yield a null string.
    return index >= 0 && index < r.size() ? r.at(index) : QString();
}

Table readTable(const QString &package, const QString &table)
{
    Table result;
    Error err;
    const QByteArray path = package.toUtf8();
    Ref<LibmsiDatabase> db{libmsi_database_new(path.constData(), LIBMSI_DB_FLAGS_READONLY, nullptr, &err.e)};
    if (!db.p) {
        result.error = err.text();
        return result;
    }
    const QByteArray sql = QStringLiteral("SELECT * FROM `%1`").arg(table).toUtf8();
    Ref<LibmsiQuery> query{libmsi_query_new(db.p, sql.constData(), &err.e)};
    if (!query.p || !libmsi_query_execute(query.p, nullptr, &err.e)) {
        result.error = err.text();
        return result;
    }
    Ref<LibmsiRecord> names{libmsi_query_get_column_info(query.p, LIBMSI_COL_INFO_NAMES, &err.e)};
    if (!names.p) {
        result.error = err.text();
        return result;
    }
    result.columns = recordStrings(names.p);
    for (;;) {
        Ref<LibmsiRecord> record{libmsi_query_fetch(query.p, nullptr)};
        if (!record.p)
            break;
        result.rows << recordStrings(record.p);
    }
    libmsi_query_close(query.p, nullptr);
    // Set last, so each early return leaves it false.
    result.ok = true;
    return result;
}

} // namespace testmsi
