#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <list>
#include <memory>
#include <thread>

namespace {
QString describe(const QSqlError& e)
{
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}

// The thread's connection is in an optimistic write transaction (TOptimisticWrites): a busy
// error there (SQLITE_BUSY or one of its extended codes) is a write that another writer came
// before, not a lock that waiting would get.
thread_local bool tOptimistic = false;
thread_local bool tOptimisticOpen = false;
thread_local quint64 tCommits = 0;

TDbError failure(const QString& sql, const QSqlError& e, bool sqlite)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    if (sqlite && tOptimisticOpen && ok && (code & 0xFF) == 5)
        throw TDbWriteConflict(sql + QStringLiteral(" -- ") + describe(e));
    return TDbError(sql + QStringLiteral(" -- ") + describe(e));
}

// The prepared statements of one connection that nobody is using, most recently used first.
// Each thread keeps its own (a connection never leaves its thread), so there is no locking.
class TStatementCache {
public:
    static constexpr size_t kMaxIdle = 64;
    // A PostgreSQL statement keeps its last result in memory until it runs again; one that
    // returned many rows is let go rather than kept idle with them.
    static constexpr int kMaxKeptRows = 256;

    bool take(const QString& sql, QSqlQuery& out)
    {
        const auto it = m_index.constFind(sql);
        if (it == m_index.constEnd())
            return false;
        out = std::move(it.value()->second);
        m_idle.erase(it.value());
        m_index.erase(it);
        return true;
    }

    void give(const QString& sql, QSqlQuery&& q)
    {
        if (std::this_thread::get_id() != m_thread || m_index.contains(sql))
            return; // q goes with its caller; one idle statement per text is enough
        if (q.isSelect() && q.size() > kMaxKeptRows)
            return;
        // Reset: on SQLite a statement stopped half way through its rows holds a read snapshot.
        q.finish();
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        m_idle.emplace_front(sql, std::move(q));
        m_index.insert(sql, m_idle.begin());
        if (m_idle.size() > kMaxIdle) {
            m_index.remove(m_idle.back().first);
            m_idle.pop_back();
        }
    }

private:
    using TList = std::list<std::pair<QString, QSqlQuery>>;
    const std::thread::id m_thread = std::this_thread::get_id();
    TList m_idle;
    QHash<QString, TList::iterator> m_index;
};

// By connection name. Only connections opened by TDatabase have one: it is made when the
// connection opens and dropped before it closes, so no statement outlives its connection.
thread_local QHash<QString, std::shared_ptr<TStatementCache>> tStatementCaches;

std::shared_ptr<TStatementCache> statementCache(const QSqlDatabase& db)
{
    if (tStatementCaches.isEmpty() || !db.isOpen())
        return nullptr;
    return tStatementCaches.value(db.connectionName());
}

// What KxExec returns for a cached statement: the caller's QSqlQuery runs on this result,
// which passes everything to the statement it borrowed and gives the statement back when the
// caller's last copy of the query is gone. Running other SQL on the returned query works too:
// the borrowed statement goes back first and a plain one takes its place.
class TLentResult final : public QSqlResult {
public:
    TLentResult(QSqlQuery&& statement, const QString& sql, const std::shared_ptr<TStatementCache>& home)
        : QSqlResult(statement.driver()), m_q(std::move(statement)), m_sql(sql), m_home(home)
    {
        QSqlResult::setForwardOnly(m_q.isForwardOnly());
        QSqlResult::setNumericalPrecisionPolicy(m_q.numericalPrecisionPolicy());
        setQuery(sql);
        follow();
    }
    ~TLentResult() override { giveBack(); }

    QVariant handle() const override { return m_q.result() ? m_q.result()->handle() : QVariant(); }

protected:
    QVariant data(int i) override { return m_q.value(i); }
    bool isNull(int i) override { return m_q.isNull(i); }
    bool fetch(int i) override { return moved(m_q.seek(i)); }
    bool fetchNext() override { return moved(m_q.next()); }
    bool fetchPrevious() override { return moved(m_q.previous()); }
    bool fetchFirst() override { return moved(m_q.first()); }
    bool fetchLast() override { return moved(m_q.last()); }
    int size() override { return m_q.size(); }
    int numRowsAffected() override { return m_q.numRowsAffected(); }
    QSqlRecord record() const override { return m_q.record(); }
    QVariant lastInsertId() const override { return m_q.lastInsertId(); }
    bool nextResult() override
    {
        const bool ok = m_q.nextResult();
        follow();
        return ok;
    }
    void detachFromResultSet() override { m_q.finish(); }
    void setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy policy) override
    {
        QSqlResult::setNumericalPrecisionPolicy(policy);
        m_q.setNumericalPrecisionPolicy(policy);
    }

    bool reset(const QString& sql) override
    {
        replace();
        const bool ok = m_q.exec(sql);
        follow();
        return ok;
    }
    bool prepare(const QString& sql) override
    {
        replace();
        const bool ok = m_q.prepare(sql);
        setLastError(m_q.lastError());
        return ok;
    }
    bool savePrepare(const QString& sql) override { return prepare(sql); }
    void bindValue(int pos, const QVariant& v, QSql::ParamType type) override { m_q.bindValue(pos, v, type); }
    void bindValue(const QString& name, const QVariant& v, QSql::ParamType type) override { m_q.bindValue(name, v, type); }
    bool exec() override
    {
        const bool ok = m_q.exec();
        follow();
        return ok;
    }
    bool execBatch(bool arrayBind) override
    {
        const bool ok = m_q.execBatch(arrayBind ? QSqlQuery::ValuesAsColumns : QSqlQuery::ValuesAsRows);
        follow();
        return ok;
    }

private:
    bool moved(bool ok)
    {
        setAt(m_q.at());
        if (!ok)
            setLastError(m_q.lastError());
        return ok;
    }
    void follow()
    {
        setActive(m_q.isActive());
        setSelect(m_q.isSelect());
        setAt(m_q.at());
        setLastError(m_q.lastError());
    }
    void giveBack()
    {
        const std::shared_ptr<TStatementCache> home = m_home.lock();
        m_home.reset();
        if (home)
            home->give(m_sql, std::move(m_q));
    }
    void replace()
    {
        giveBack();
        m_q = QSqlQuery(driver()->createResult());
        m_q.setForwardOnly(isForwardOnly());
        m_q.setNumericalPrecisionPolicy(numericalPrecisionPolicy());
    }

    QSqlQuery m_q;
    QString m_sql;
    std::weak_ptr<TStatementCache> m_home;
};

QVariant boundValue(const QVariant& v)
{
    // A null QString is an empty text here; NULL is bound only from an invalid QVariant.
    if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("");
    return v;
}

QSqlQuery preparedStatement(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // Forward-only saves a copy of the rows on SQLite. On PostgreSQL it switches to
    // single-row mode, where a second statement on the connection would discard the rows
    // still unread; there the whole result is fetched at once instead.
    q.setForwardOnly(db.driver()->dbmsType() == QSqlDriver::SQLite);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        throw TDbError(sql + QStringLiteral(" -- ") + describe(q.lastError()));
    return q;
}

bool execute(QSqlQuery& q, const QVariantList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i)
        q.bindValue(int(i), boundValue(args[i]));
    return q.exec();
}

// A kept PostgreSQL statement fails this way when the server no longer has it or when a
// table it reads changed shape (another instance migrated); prepared afresh it runs.
bool staleStatement(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("0A000") || code == QLatin1String("26000");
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
        tStatementCaches.remove(name); // this thread's own; other threads' went with them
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
    // Statements kept from before the connection was closed belong to no live connection.
    tStatementCaches.remove(db.connectionName());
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
        // A big save (a stocktake's adjustment, a download run) touches more pages than the
        // default cache holds; spilling them to the file mid-transaction costs more than the memory.
        KxExec(db, QStringLiteral("PRAGMA cache_size=-32768"));
    } else if (!m_url.schema.isEmpty()) {
        // The name was checked to be a plain identifier when the URL was parsed; migrate()
        // creates the schema.
        KxExec(db, QStringLiteral("SET search_path TO \"%1\"").arg(m_url.schema));
    }
    tStatementCaches.insert(db.connectionName(), std::make_shared<TStatementCache>());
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
    tStatementCaches.remove(name); // before the close: the statements go while their connection is there
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlQuery KxExec(QSqlDatabase& db, const QString& sql, const QVariantList& args)
{
    const bool sqlite = db.driver() && db.driver()->dbmsType() == QSqlDriver::SQLite;
    const std::shared_ptr<TStatementCache> cache = sqlite || !args.isEmpty() ? statementCache(db) : nullptr;
    if (!cache) {
        if (!args.isEmpty()) {
            QSqlQuery q = preparedStatement(db, sql);
            if (!execute(q, args))
                throw failure(sql, q.lastError(), sqlite);
            return q;
        }
        QSqlQuery q(db);
        q.setForwardOnly(sqlite);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(sql))
            throw failure(sql, q.lastError(), sqlite);
        return q;
    }
    QSqlQuery q;
    const bool reused = cache->take(sql, q);
    if (!reused)
        q = preparedStatement(db, sql);
    if (!execute(q, args)) {
        const QSqlError error = q.lastError();
        const auto fail = [&](QSqlQuery& failed) {
            // A PostgreSQL statement that failed to run is still prepared and whole; letting it
            // go would send DEALLOCATE, which an aborted transaction refuses (and the server
            // keeps the statement). SQLite may have finalised it: that one goes.
            if (!sqlite)
                cache->give(sql, std::move(failed));
            return failure(sql, error, sqlite);
        };
        if (!reused || sqlite || !staleStatement(error))
            throw fail(q);
        // Inside a transaction the failure has already aborted it, and the second try fails
        // too; the message is the first failure's either way.
        q = QSqlQuery();
        try {
            q = preparedStatement(db, sql);
        } catch (const TDbError&) {
            throw TDbError(sql + QStringLiteral(" -- ") + describe(error));
        }
        if (!execute(q, args))
            throw fail(q);
    }
    return QSqlQuery(new TLentResult(std::move(q), sql, cache));
}

QVariant KxScalar(QSqlDatabase& db, const QString& sql, const QVariantList& args)
{
    QSqlQuery q = KxExec(db, sql, args);
    return q.next() ? q.value(0) : QVariant();
}

TTransaction::TTransaction(TDatabase& store, QSqlDatabase& db, bool write) : m_db(db)
{
    // PostgreSQL reads at READ COMMITTED, where each statement takes its own snapshot inside a
    // transaction as well: a reading call's BEGIN and COMMIT would be two round trips that
    // change nothing. SQLite's read transaction is one snapshot for all the call's reads.
    if (!write && !store.isSqlite())
        return;
    const bool immediate = store.isSqlite() && write && !tOptimistic;
    KxExec(m_db, immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_open = true;
    m_optimistic = store.isSqlite() && write && tOptimistic;
    if (m_optimistic)
        tOptimisticOpen = true;
}

TTransaction::~TTransaction()
{
    if (m_open) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    if (m_optimistic)
        tOptimisticOpen = false;
}

void TTransaction::commit()
{
    if (!m_open)
        return;
    KxExec(m_db, QStringLiteral("COMMIT"));
    m_open = false;
    ++tCommits;
}

TOptimisticWrites::TOptimisticWrites() : m_was(tOptimistic), m_commits(tCommits)
{
    tOptimistic = true;
}

TOptimisticWrites::~TOptimisticWrites()
{
    tOptimistic = m_was;
}

bool TOptimisticWrites::committed() const
{
    return tCommits != m_commits;
}


#include "Migrations.h"
#include <QDateTime>

int TDatabase::schemaVersion()
{
    QSqlDatabase db = connection();
    const QVariant v = KxScalar(db, QStringLiteral("SELECT MAX(version) FROM kx_schema_version"));
    return v.isNull() ? 0 : v.toInt();
}

void TDatabase::migrate(int upTo)
{
    QSqlDatabase db = connection();
    if (!isSqlite() && !m_url.schema.isEmpty()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET client_min_messages TO warning")); // no notice for an existing schema
        KxExec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"").arg(m_url.schema));
    }
    KxExec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS kx_schema_version (version INTEGER NOT NULL PRIMARY KEY,"
                              " name TEXT NOT NULL, applied_at TEXT NOT NULL)"));
    // An older program would run on tables it does not know and could lose what they hold.
    const int found = schemaVersion();
    if (found > KxNewestSchemaVersion())
        throw TDbError(QStringLiteral("the database is at schema version %1, newer than this program's %2: use a newer kxservice")
                           .arg(found).arg(KxNewestSchemaVersion()));
    for (const TMigration& m : KxMigrations()) {
        if (m.version > upTo)
            break;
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
