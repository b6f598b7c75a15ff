#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace {
QString describe(const QSqlError& e)
{
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}
}

bool TDbUrl::parse(const QString& text, TDbUrl& out, QString& error)
{
    out = TDbUrl();
    if (text.startsWith(QLatin1String("sqlite:"))) {
        out.kind = Sqlite;
        out.path = text.mid(7);
        if (out.path.isEmpty()) {
            error = QStringLiteral("sqlite: needs a file path");
            return false;
        }
        return true;
    }
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        const QUrl u(text);
        if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2) {
            error = QStringLiteral("expected postgresql://user:pass@host:port/database");
            return false;
        }
        out.kind = Postgres;
        out.host = u.host();
        out.port = u.port(5432);
        out.user = u.userName(QUrl::FullyDecoded);
        out.password = u.password(QUrl::FullyDecoded);
        out.dbname = u.path().mid(1);
        out.schema = QUrlQuery(u).queryItemValue(QStringLiteral("schema"));
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
        if (!out.schema.isEmpty() && !ident.match(out.schema).hasMatch()) {
            error = QStringLiteral("schema must be a plain identifier");
            return false;
        }
        return true;
    }
    error = QStringLiteral("unknown database URL (use sqlite:PATH or postgresql://...)");
    return false;
}

QString TDbUrl::display() const
{
    if (kind == Sqlite)
        return QStringLiteral("sqlite:") + path;
    return QStringLiteral("postgresql://%1@%2:%3/%4%5")
        .arg(user, host).arg(port).arg(dbname, schema.isEmpty() ? QString() : "?schema=" + schema);
}

TDatabase::TDatabase(const TDbUrl& url)
    : m_url(url), m_prefix(QStringLiteral("kxsvc_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
{
    if (isSqlite()) {
        const QFileInfo fi(m_url.path);
        QDir().mkpath(fi.absolutePath());
    }
}

TDatabase::~TDatabase()
{
    // Connections of threads that are gone; their QSqlDatabase handles are no longer used.
    std::lock_guard lock(m_mutex);
    for (const QString& name : m_names) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QString TDatabase::threadConnectionName() const
{
    return m_prefix + QLatin1Char('_')
        + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

void TDatabase::openTuned(QSqlDatabase& db)
{
    if (isSqlite()) {
        db.setDatabaseName(m_url.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    } else {
        db.setHostName(m_url.host);
        db.setPort(m_url.port);
        db.setUserName(m_url.user);
        db.setPassword(m_url.password);
        db.setDatabaseName(m_url.dbname);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!db.open())
        throw TDbError(QStringLiteral("cannot open %1: %2").arg(m_url.display(), describe(db.lastError())));
    if (isSqlite()) {
        // WAL lets readers run beside the one writer; NORMAL keeps every committed call
        // across a crash of the process (not necessarily across a power cut).
        KxExec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        KxExec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
        KxExec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    } else if (!m_url.schema.isEmpty()) {
        // The name was checked to be a plain identifier when the URL was parsed; migrate()
        // creates the schema.
        KxExec(db, QStringLiteral("SET search_path TO \"%1\"").arg(m_url.schema));
    }
}

QSqlDatabase TDatabase::connection()
{
    const QString name = threadConnectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        openTuned(db);
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(isSqlite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(name);
        throw TDbError(QStringLiteral("the Qt SQL driver for %1 is not installed").arg(isSqlite() ? "SQLite" : "PostgreSQL"));
    }
    {
        std::lock_guard lock(m_mutex);
        m_names.insert(name);
    }
    openTuned(db);
    return db;
}

void TDatabase::releaseThreadConnection()
{
    const QString name = threadConnectionName();
    {
        std::lock_guard lock(m_mutex);
        if (!m_names.erase(name))
            return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlQuery KxExec(QSqlDatabase& db, const QString& sql, const QVariantList& args)
{
    QSqlQuery q(db);
    // Forward-only saves a copy of the rows on SQLite. On PostgreSQL it switches to
    // single-row mode, where a second statement on the connection would discard the rows
    // still unread; there the whole result is fetched at once instead.
    q.setForwardOnly(db.driverName() == QLatin1String("QSQLITE"));
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (args.isEmpty()) {
        if (!q.exec(sql))
            throw TDbError(sql + QStringLiteral(" -- ") + describe(q.lastError()));
        return q;
    }
    if (!q.prepare(sql))
        throw TDbError(sql + QStringLiteral(" -- ") + describe(q.lastError()));
    for (const QVariant& v : args) {
        // A null QString is an empty text here; NULL is bound only from an invalid QVariant.
        if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
            q.addBindValue(QStringLiteral(""));
        else
            q.addBindValue(v);
    }
    if (!q.exec())
        throw TDbError(sql + QStringLiteral(" -- ") + describe(q.lastError()));
    return q;
}

QVariant KxScalar(QSqlDatabase& db, const QString& sql, const QVariantList& args)
{
    QSqlQuery q = KxExec(db, sql, args);
    return q.next() ? q.value(0) : QVariant();
}

TTransaction::TTransaction(TDatabase& store, QSqlDatabase& db, bool write) : m_db(db)
{
    KxExec(m_db, store.isSqlite() && write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (m_open) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void TTransaction::commit()
{
    KxExec(m_db, QStringLiteral("COMMIT"));
    m_open = false;
}

#include "Migrations.h"
#include <QDateTime>

int TDatabase::schemaVersion()
{
    QSqlDatabase db = connection();
    const QVariant v = KxScalar(db, QStringLiteral("SELECT MAX(version) FROM kx_schema_version"));
    return v.isNull() ? 0 : v.toInt();
}

void TDatabase::migrate()
{
    QSqlDatabase db = connection();
    if (!isSqlite() && !m_url.schema.isEmpty()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET client_min_messages TO warning")); // no notice for an existing schema
        KxExec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"").arg(m_url.schema));
    }
    KxExec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS kx_schema_version (version INTEGER NOT NULL PRIMARY KEY,"
                              " name TEXT NOT NULL, applied_at TEXT NOT NULL)"));
    for (const TMigration& m : KxMigrations()) {
        TTransaction t(*this, db, true);
        // Another instance may be migrating the same database right now: the lock makes it
        // wait, and the version read under the lock tells whether the step is still due.
        if (!isSqlite())
            KxExec(db, QStringLiteral("LOCK TABLE kx_schema_version IN EXCLUSIVE MODE"));
        const QVariant cur = KxScalar(db, QStringLiteral("SELECT MAX(version) FROM kx_schema_version"));
        if (!cur.isNull() && cur.toInt() >= m.version)
            continue;
        for (const QString& s : m.statements)
            KxExec(db, s);
        KxExec(db, QStringLiteral("INSERT INTO kx_schema_version (version, name, applied_at) VALUES (?, ?, ?)"),
               {m.version, m.name, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        t.commit();
    }
}
