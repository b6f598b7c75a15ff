#include "ServiceConfig.h"

#include "KxService.h"
#include "ServiceOptions.h"

#include <QFile>
#include <stdexcept>

TServiceConfig::TServiceConfig(const QCommandLineParser& parser, const QStringList& known) : m_parser(parser)
{
    if (!parser.isSet(QStringLiteral("config")))
        return;
    const QString path = parser.value(QStringLiteral("config"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("--config: cannot read %1: %2").arg(path, f.errorString()).toStdString());
    int lineNo = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        ++lineNo;
        QString line = QString::fromUtf8(raw);
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq > 0 ? line.left(eq).trimmed() : QString();
        if (name.isEmpty())
            throw std::runtime_error(QStringLiteral("%1:%2: expected name = value").arg(path).arg(lineNo).toStdString());
        if (!known.contains(name))
            throw std::runtime_error(QStringLiteral("%1:%2: unknown option '%3'").arg(path).arg(lineNo).arg(name).toStdString());
        m_file.insert(name, line.mid(eq + 1).trimmed());
    }
}

QString TServiceConfig::value(const QString& name) const
{
    if (!m_parser.isSet(name) && m_file.contains(name))
        return m_file.value(name);
    return m_parser.value(name);
}

bool TServiceConfig::isSet(const QString& name) const
{
    return m_parser.isSet(name) || m_file.contains(name);
}

QString KxDatabaseText(const TServiceConfig& config)
{
    const QString db = config.value(QStringLiteral("db"));
    return db.isEmpty() ? QStringLiteral("sqlite:") + TKxService::defaultDatabasePath() : db;
}

namespace {
const QList<QCommandLineOption>& serviceOptions()
{
    static const QList<QCommandLineOption> all = {
        {QStringLiteral("config"), QStringLiteral("Configuration file: name = value lines, named as these options."), QStringLiteral("FILE")},
        {QStringLiteral("listen"), QStringLiteral("Address and port to listen on."), QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:18080")},
        {QStringLiteral("db"), QStringLiteral("sqlite:PATH or postgresql://user:pass@host:port/db."), QStringLiteral("URL")},
        {QStringLiteral("seed"), QStringLiteral("demo: create the demo seller if missing; none: nothing."), QStringLiteral("demo|none"), QStringLiteral("demo")},
        {QStringLiteral("secret"), QStringLiteral("Request signing secret (default: the client's built-in one)."), QStringLiteral("S")},
        {QStringLiteral("log"), QStringLiteral("Log file (default: standard error)."), QStringLiteral("FILE")},
        {QStringLiteral("workers"), QStringLiteral("Worker threads."), QStringLiteral("N"), QStringLiteral("16")},
        {QStringLiteral("session-idle"), QStringLiteral("Seconds an idle operator session stays valid."), QStringLiteral("SEC"), QStringLiteral("43200")},
        {QStringLiteral("header-timeout"), QStringLiteral("Seconds a client has to send a request's headers."), QStringLiteral("SEC"), QStringLiteral("5")},
        {QStringLiteral("max-conns-per-addr"), QStringLiteral("Open connections allowed from one client address."), QStringLiteral("N"), QStringLiteral("256")},
        {QStringLiteral("call-memory"), QStringLiteral("Megabytes the calls being read or run may hold together."), QStringLiteral("MB"), QStringLiteral("512")},
        {QStringLiteral("trusted-proxy"), QStringLiteral("Address of a proxy whose X-Forwarded-For names the client."), QStringLiteral("ADDR")},
        {QStringLiteral("tls-cert"), QStringLiteral("PEM certificate chain: serve https:// (needs --tls-key)."), QStringLiteral("FILE")},
        {QStringLiteral("tls-key"), QStringLiteral("PEM private key of --tls-cert."), QStringLiteral("FILE")},
    };
    return all;
}
}

void KxAddServiceOptions(QCommandLineParser& parser)
{
    parser.addOptions(serviceOptions());
}

QStringList KxServiceOptionNames()
{
    QStringList names;
    for (const QCommandLineOption& o : serviceOptions())
        if (o.names().first() != QLatin1String("config"))
            names << o.names().first();
    return names;
}

TServiceOptions KxServiceOptionsFrom(const TServiceConfig& c)
{
    TServiceOptions o;
    const QString listen = c.value(QStringLiteral("listen"));
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    o.port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || o.port < 0 || o.port > 65535)
        throw std::runtime_error("--listen expects HOST:PORT");
    o.host = listen.left(colon);
    o.db = c.value(QStringLiteral("db"));
    o.seed = c.value(QStringLiteral("seed"));
    o.secret = c.value(QStringLiteral("secret"));
    o.logFile = c.value(QStringLiteral("log"));
    o.workers = c.value(QStringLiteral("workers")).toInt();
    o.sessionIdleSec = c.value(QStringLiteral("session-idle")).toInt();
    o.trustedProxy = c.value(QStringLiteral("trusted-proxy"));
    o.headerTimeoutSec = c.value(QStringLiteral("header-timeout")).toInt();
    o.maxConnsPerAddr = c.value(QStringLiteral("max-conns-per-addr")).toInt();
    o.callMemoryBytes = c.value(QStringLiteral("call-memory")).toLongLong() << 20;
    if (o.workers < 1 || o.sessionIdleSec < 1 || o.headerTimeoutSec < 1 || o.maxConnsPerAddr < 1 || o.callMemoryBytes < 1)
        throw std::runtime_error("--workers, --session-idle, --header-timeout, --max-conns-per-addr and --call-memory"
                                 " must be positive");
    o.tlsCert = c.value(QStringLiteral("tls-cert"));
    o.tlsKey = c.value(QStringLiteral("tls-key"));
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        throw std::runtime_error("--tls-cert and --tls-key go together");
    return o;
}
