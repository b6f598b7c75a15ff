#pragma once
// Storage: one database (a SQLite file or a PostgreSQL database) reached through QtSql.
// Every thread that touches it gets its own connection, opened on first use; QtSql
// connections must never cross threads.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

// A failed statement. The text (SQL and driver message) is for the log only; the caller turns
// it into a generic answer.
class TDbError : public std::runtime_error {
public:
    explicit TDbError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

struct TDbUrl {
    enum Kind { Sqlite, Postgres };
    Kind kind = Sqlite;
    QString path;                 // SQLite file
    QString host, user, password, dbname;
    int port = 5432;
    QString schema;               // PostgreSQL: optional schema (?schema=name), created if absent

    // "sqlite:PATH" or "postgresql://user:pass@host:port/db[?schema=name]".
    static bool parse(const QString& text, TDbUrl& out, QString& error);
    QString display() const;      // without the password, for the log
};

class TDatabase {
public:
    explicit TDatabase(const TDbUrl& url);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const TDbUrl& url() const { return m_url; }
    bool isSqlite() const { return m_url.kind == TDbUrl::Sqlite; }

    // The calling thread's connection, opened (and tuned) on first use. Throws TDbError.
    QSqlDatabase connection();
    // Closes and forgets the calling thread's connection (a worker thread calls it on exit).
    void releaseThreadConnection();

    // Brings the schema to the newest version (or to `upTo`, for tests of upgrades); safe when
    // several instances start at once. A database written by a newer program is refused.
    void migrate(int upTo = std::numeric_limits<int>::max());
    int schemaVersion();

private:
    QString threadConnectionName() const;
    void openTuned(QSqlDatabase& db);

    TDbUrl m_url;
    QString m_prefix;
    std::mutex m_mutex;
    std::set<QString> m_names;
};

// Runs one statement with positional parameters ("?") and returns the positioned-before-first
// query. Values are always bound, never pasted into the text; a null QString binds as empty
// text, an invalid QVariant as NULL. Throws TDbError.
//
// On a connection from TDatabase the statement stays prepared for the next call with the same
// text (per connection, so per thread; the least recently used go beyond a bound). It returns
// to that cache, reset, only when the last copy of the returned query is gone: a result still
// being read is never run again underneath its reader, and a half-read one holds no SQLite
// read snapshot once dropped. On PostgreSQL only statements with values are kept (the others
// are one round trip already).
QSqlQuery KxExec(QSqlDatabase& db, const QString& sql, const QVariantList& args = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant KxScalar(QSqlDatabase& db, const QString& sql, const QVariantList& args = {});

// One transaction per call. Writers on SQLite take the write lock at BEGIN (BEGIN IMMEDIATE),
// so two writers queue on the busy timeout instead of failing when they upgrade a read lock.
// Rolled back unless committed.
class TTransaction {
public:
    TTransaction(TDatabase& store, QSqlDatabase& db, bool write);
    ~TTransaction();
    void commit();

private:
    QSqlDatabase& m_db;
    bool m_open = false;
};
