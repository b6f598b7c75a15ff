// kxservice: the back-office service the VarnoqERP client talks to.
#include "KxService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <semaphore.h>
#include <thread>

namespace {
sem_t g_stopSignal;

void onSignal(int)
{
    sem_post(&g_stopSignal); // async-signal-safe
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kxservice"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("VarnoqERP service"));
    p.addHelpOption();
    p.addOption({QStringLiteral("listen"), QStringLiteral("Address and port to listen on."), QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:18080")});
    p.addOption({QStringLiteral("db"), QStringLiteral("sqlite:PATH or postgresql://user:pass@host:port/db."), QStringLiteral("URL")});
    p.addOption({QStringLiteral("seed"), QStringLiteral("demo: create the demo seller if missing; none: nothing."), QStringLiteral("demo|none"), QStringLiteral("demo")});
    p.addOption({QStringLiteral("secret"), QStringLiteral("Request signing secret (default: the client's built-in one)."), QStringLiteral("S")});
    p.addOption({QStringLiteral("log"), QStringLiteral("Log file (default: standard error)."), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("workers"), QStringLiteral("Worker threads."), QStringLiteral("N"), QStringLiteral("16")});
    p.addOption({QStringLiteral("session-idle"), QStringLiteral("Seconds an idle operator session stays valid."), QStringLiteral("SEC"), QStringLiteral("43200")});
    p.addOption({QStringLiteral("header-timeout"), QStringLiteral("Seconds a client has to send a request's headers."), QStringLiteral("SEC"), QStringLiteral("5")});
    p.addOption({QStringLiteral("max-conns-per-addr"), QStringLiteral("Open connections allowed from one client address."), QStringLiteral("N"), QStringLiteral("256")});
    p.addOption({QStringLiteral("call-memory"), QStringLiteral("Megabytes the calls being read or run may hold together."), QStringLiteral("MB"), QStringLiteral("512")});
    p.addOption({QStringLiteral("trusted-proxy"), QStringLiteral("Address of a proxy whose X-Forwarded-For names the client."), QStringLiteral("ADDR")});
    p.process(app);

    TServiceOptions o;
    const QString listen = p.value(QStringLiteral("listen"));
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    o.port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || o.port < 0 || o.port > 65535) {
        std::fprintf(stderr, "kxservice: --listen expects HOST:PORT\n");
        return 2;
    }
    o.host = listen.left(colon);
    o.db = p.value(QStringLiteral("db"));
    o.seed = p.value(QStringLiteral("seed"));
    o.secret = p.value(QStringLiteral("secret"));
    o.logFile = p.value(QStringLiteral("log"));
    o.workers = p.value(QStringLiteral("workers")).toInt();
    o.sessionIdleSec = p.value(QStringLiteral("session-idle")).toInt();
    o.trustedProxy = p.value(QStringLiteral("trusted-proxy"));
    o.headerTimeoutSec = p.value(QStringLiteral("header-timeout")).toInt();
    o.maxConnsPerAddr = p.value(QStringLiteral("max-conns-per-addr")).toInt();
    o.callMemoryBytes = p.value(QStringLiteral("call-memory")).toLongLong() << 20;
    if (o.workers < 1 || o.sessionIdleSec < 1 || o.headerTimeoutSec < 1 || o.maxConnsPerAddr < 1 || o.callMemoryBytes < 1) {
        std::fprintf(stderr, "kxservice: --workers, --session-idle, --header-timeout, --max-conns-per-addr and --call-memory"
                             " must be positive\n");
        return 2;
    }

    sem_init(&g_stopSignal, 0, 0);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    TKxService service(o);
    try {
        service.prepare();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kxservice: %s\n", e.what());
        return 1;
    }
    std::fprintf(stdout, "kxservice: serving %s\n", qPrintable(service.url()));
    std::fflush(stdout);
    // A signal only wakes this thread; the server is stopped from here, never from the handler.
    std::thread waiter([&service] {
        while (sem_wait(&g_stopSignal) != 0) {}
        service.stop();
    });
    service.serve();
    sem_post(&g_stopSignal); // the server ended on its own: let the waiter finish
    waiter.join();
    std::fprintf(stdout, "kxservice: stopped\n");
    return 0;
}
