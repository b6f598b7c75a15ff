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
// so two writers queue on the busy timeout instead of failing when they upgrade a read lock;
// under TOptimisticWrites they begin without it. Rolled back unless committed.
class TTransaction {
public:
    TTransaction(TDatabase& store, QSqlDatabase& db, bool write);
    ~TTransaction();
    void commit();

private:
    QSqlDatabase& m_db;
    bool m_open = false;
    bool m_optimistic = false;
};

// While one is alive, the SQLite write transactions begun on this thread take no write lock at
// BEGIN: their reads and checks run on a snapshot while other writers write, and the lock is
// taken by the first statement that writes. A save refused by its checks never holds it. When
// another writer holds the lock at that first write, or has committed since the snapshot was
// taken, the write fails with TDbWriteConflict instead of waiting (waiting could not help: the
// snapshot the checks read is already out of date); the caller runs the work again without
// one. PostgreSQL is not affected (it locks rows, not the database).
class TOptimisticWrites {
public:
    TOptimisticWrites();
    ~TOptimisticWrites();
    TOptimisticWrites(const TOptimisticWrites&) = delete;
    TOptimisticWrites& operator=(const TOptimisticWrites&) = delete;
    // Whether a transaction was committed on this thread meanwhile: work that committed a part
    // of itself cannot simply be run again.
    bool committed() const;

private:
    bool m_was;
    quint64 m_commits;
};

// A write of an optimistic transaction that another writer came before; nothing of the
// transaction is kept.
class TDbWriteConflict : public TDbError {
public:
    using TDbError::TDbError;
};
