// veyra-sandbox: serves a generated developer account on 127.0.0.1 at the production
// paths of every service Veyra calls.
#include "sandbox/sandbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

// Parses and checks the options, builds the sandbox, starts listening, optionally writes the
// credential files, prints a summary and then runs the event loop until the process is stopped.
// Bad options exit with 2, while a failed listen or a failed file write exits with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veyra-sandbox"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A loopback twin of Google's and Apple's services for Veyra."));
    parser.addHelpOption();
    const QCommandLineOption apps(QStringLiteral("apps"), QStringLiteral("Number of apps (default 12)."),
                                  QStringLiteral("N"), QStringLiteral("12"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generated account."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("Delay added to every answer."), QStringLiteral("ms"),
                                     QStringLiteral("0"));
    const QCommandLineOption faults(QStringLiteral("fault-rate"),
                                    QStringLiteral("Share of data requests that fail, 0 to 1."),
                                    QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption kinds(QStringLiteral("fault-kinds"),
                                   QStringLiteral("Comma-separated faults to pick from: 503,429,drop,stall."),
                                   QStringLiteral("list"), QStringLiteral("503,429,drop,stall"));
    const QCommandLineOption stall(QStringLiteral("stall-ms"),
                                   QStringLiteral("How long a stalled request is held before it is dropped."),
                                   QStringLiteral("ms"), QStringLiteral("30000"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption endpoints(
        QStringLiteral("endpoints"),
        QStringLiteral("Write the endpoints JSON here, and client.json, asc.json, AuthKey_*.p8 and "
                       "settings.json beside it."),
        QStringLiteral("file"));
    const QCommandLineOption today(
        QStringLiteral("today"), QStringLiteral("The account's today (YYYY-MM-DD)."), QStringLiteral("date"));
    const QCommandLineOption latest(QStringLiteral("latest-version"),
                                    QStringLiteral("The version that version.json announces."),
                                    QStringLiteral("version"), QStringLiteral("0.2.0"));
    parser.addOptions({apps, seed, latency, faults, kinds, stall, port, endpoints, today, latest});
    // QCommandLineParser::process prints help or an unknown-option error and exits by itself, so
    // the code below only sees options that are known.
    parser.process(app);

    QTextStream err(stderr);
    bool ok = true;
    // Failures are recorded in ok instead of returning at once, so that one run reports every bad
    // option. A bad value still returns something (0 when toLongLong fails), which is harmless
    // because main returns 2 before it is used. A negative value such as "--seed -1" is rejected
    // as well.
    const auto number = [&](const QCommandLineOption& o) {
        bool good = false;
        const qlonglong n = parser.value(o).toLongLong(&good);
        if (!good || n < 0) {
            err << "veyra-sandbox: --" << o.names().first() << " needs a whole number\n";
            ok = false;
        }
        return n;
    };
    veyra::sandbox::SandboxOptions options;
    options.apps = int(number(apps));
    options.seed = std::uint64_t(number(seed));
    options.latencyMs = int(number(latency));
    options.stallMs = int(number(stall));
    // The port stays a qlonglong until after the range check below, because the quint16 cast alone
    // would wrap silently; 70000 would become 4464.
    const qlonglong p = number(port);
    options.port = quint16(p);
    bool rateOk = false;
    options.faultRate = parser.value(faults).toDouble(&rateOk);
    // The range checks are grouped into a single message. The apps count must be at least 1, while
    // latency and stall were already forced non-negative by number.
    if (!rateOk || options.faultRate < 0 || options.faultRate > 1 || p > 65535 || options.apps < 1) {
        err << "veyra-sandbox: --fault-rate takes 0 to 1, --port 0 to 65535, --apps at least 1\n";
        ok = false;
    }
    // SkipEmptyParts turns "503,,drop" into two kinds. An empty value gives an empty list, and
    // Sandbox::handle injects no faults at all when the list is empty.
    options.faultKinds = parser.value(kinds).split(u',', Qt::SkipEmptyParts);
    for (const QString& k : options.faultKinds)
        if (!QStringList{QStringLiteral("503"), QStringLiteral("429"), QStringLiteral("drop"),
                         QStringLiteral("stall")}
                 .contains(k)) {
            err << "veyra-sandbox: unknown fault kind " << k << "\n";
            ok = false;
        }
    // When --today is absent, options.today stays invalid and the Sandbox constructor falls back
    // to the current date.
    if (parser.isSet(today)) {
        options.today = QDate::fromString(parser.value(today), Qt::ISODate);
        if (!options.today.isValid()) {
            err << "veyra-sandbox: --today needs YYYY-MM-DD\n";
            ok = false;
        }
    }
    options.latestVersion = parser.value(latest);
    // Only after every option has been checked does the program stop, so all messages are printed
    // first.
    if (!ok) return 2;

    veyra::sandbox::Sandbox sandbox(options);
    // Listening fails when the requested port is taken; port 0 lets the system pick a free one.
    if (!sandbox.start()) {
        err << "veyra-sandbox: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    // The files are written after start on purpose, because endpoints() builds its addresses from
    // the port actually bound, which is only known once listening.
    if (parser.isSet(endpoints)) {
        try {
            sandbox.writeFiles(parser.value(endpoints));
        } catch (const std::exception& e) {
            err << "veyra-sandbox: " << e.what() << "\n";
            return 1;
        }
    }
    QTextStream out(stdout);
    // The printed today comes from the account rather than the options, so it also shows the date
    // chosen when --today was not given.
    out << "veyra-sandbox listening on " << sandbox.origin() << "\n"
        << "  apps " << sandbox.account().apps().size() << ", seed " << options.seed << ", today "
        << sandbox.account().today().toString(Qt::ISODate) << "\n"
        << "  reports bucket " << sandbox.account().bucket() << ", App Store vendor "
        << sandbox.account().vendorNumber() << "\n";
    if (parser.isSet(endpoints)) out << "  endpoints written to " << parser.value(endpoints) << "\n";
    out << "  POST " << sandbox.origin()
        << "/sandbox/evolve moves the account on (new reviews, an answered review edited, status\n"
        << "                changes; with ?phased=pause it also pauses the phased releases under way)\n";
    out.flush();
    // Requests are served only inside the event loop; the exit code returned is the one from
    // app.exec().
    return app.exec();
}
