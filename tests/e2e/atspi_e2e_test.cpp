// The real window over the sandbox, read through AT-SPI as a screen reader reads it: a private
// session bus with the accessibility bus behind it, a virtual display, and a probe that sees
// only what the AT-SPI interfaces give (atspi_probe.py).
#include "data/model/models.h"
#include "dev_process.h"
#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/range.h"
#include "kit/private_bus.h"
#include "l10n.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <boost/json.hpp>
#include <memory>
#include <set>

using namespace veyra;

namespace {

const char* const busLauncher = "/usr/libexec/at-spi-bus-launcher";
const char* const registry = "/usr/libexec/at-spi2-registryd";

// The system's python, where the distribution's pyatspi is installed (a python earlier on
// PATH, as pyenv puts there, would not have it).
QString python() {
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFile::exists(system) ? system : QStringLiteral("python3");
}

// What is missing to read the window through AT-SPI, empty when nothing is.
QString missingTools() {
    for (const char* program : {"dbus-daemon", "Xvfb"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    for (const char* file : {busLauncher, registry})
        if (!QFile::exists(QString::fromLatin1(file)))
            return QStringLiteral("%1 (package at-spi2-core) is not installed").arg(QLatin1String(file));
    QProcess check;
    check.start(python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!check.waitForFinished(20000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return QStringLiteral("python3-pyatspi is not installed");
    return {};
}

// Runs to the end while this event loop serves the sandbox; stdout, or an empty text.
QByteArray runToEnd(QProcess& process, int ms) {
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardOutput();
}

std::string str(const boost::json::value& v) {
    return v.is_string() ? std::string(v.as_string().c_str()) : std::string();
}

bool hasState(const boost::json::value& node, const char* state) {
    for (const auto& s : node.at("states").as_array())
        if (s.as_string() == state) return true;
    return false;
}

const boost::json::value* named(const boost::json::value& list, const std::string& name) {
    for (const auto& node : list.as_array())
        if (str(node.at("name")) == name) return &node;
    return nullptr;
}

} // namespace

class AtspiE2eTest : public QObject {
    Q_OBJECT

    QString skip_;
    std::unique_ptr<QProcess> display_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::DevSetup> setup_;
    std::unique_ptr<QProcess> window_;
    SnapshotPtr snapshot_;

    // Starts the window and reads it with the probe's `command`.
    boost::json::value probe(const char* command) {
        window_ = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        window_->setProcessEnvironment(env);
        window_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window_->start(QStringLiteral(VEYRA_DEV_BIN), {QStringLiteral("--endpoints"), setup_->endpoints,
                                                       QStringLiteral("--data-dir"), setup_->data});
        if (!window_->waitForStarted(10000)) return {};
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(python(), {QFINDTESTDATA("atspi_probe.py"), QString::number(window_->processId()),
                                QString::fromLatin1(command)});
        const QByteArray out = runToEnd(reader, 150000);
        window_->terminate();
        runToEnd(*window_, 10000);
        boost::system::error_code ec;
        boost::json::value v = boost::json::parse(out.toStdString(), ec);
        if (ec) qWarning("probe printed: %s", out.constData());
        return ec ? boost::json::value() : v;
    }

private Q_SLOTS:
    void initTestCase() {
        skip_ = missingTools();
        if (!skip_.isEmpty()) return;
        // A virtual display first: the bus and what it starts read DISPLAY from this environment.
        display_ = std::make_unique<QProcess>();
        display_->start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QVERIFY(display_->waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([this] { return display_->canReadLine(); }, 10000));
        const QByteArray number = display_->readLine().trimmed();
        qputenv("DISPLAY", ":" + number);
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY(bus_->start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
        qunsetenv("AT_SPI_BUS_ADDRESS");

        setup_ = std::make_unique<test::DevSetup>();
        QVERIFY(setup_->start());
        // English texts, whatever the machine's locale.
        const QString settingsPath = setup_->data + QStringLiteral("/settings.json");
        QFile settings(settingsPath);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QByteArray text = settings.readAll();
        settings.close();
        text.replace("\"language\":\"system\"", "\"language\":\"en\"");
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(text);
        settings.close();
        const test::DevRun refresh = test::runDev(setup_->firstRefreshArgs());
        QVERIFY2(refresh.exitCode == 0, qPrintable(refresh.err));
        QFile stored(setup_->data + QStringLiteral("/snapshot.json"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        snapshot_ = std::make_shared<const Snapshot>(Snapshot::fromJson(stored.readAll()));
        L10n::setLang(AppLang::en);
    }

    void init() {
        if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    }

    void overviewReadsFiguresChartsAndRanges() {
        const boost::json::value tree = probe("overview");
        QVERIFY2(tree.is_object() && !tree.as_object().contains("error"),
                 tree.is_null() ? "no answer" : boost::json::serialize(tree).c_str());
        const std::string dump = boost::json::serialize(tree);
        if (qEnvironmentVariableIsSet("VEYRA_ATSPI_DUMP")) qWarning("%s", dump.c_str());

        // The headline figure's value is text a screen reader reaches, its change in words.
        const Metrics m(snapshot_, Range::d28, {});
        const QString earnings = fmtMoney(snapshot_->currency.toQString(), m.totals().earnings);
        const boost::json::value* figure = named(tree.at("figures"), "Estimated earnings");
        QVERIFY2(figure, dump.c_str());
        QCOMPARE(QString::fromStdString(str(figure->at("text"))), earnings);
        const QString change = QString::fromStdString(str(figure->at("description")));
        QVERIFY2(change.endsWith(QStringLiteral("against the previous period")), qPrintable(change));
        QVERIFY2(!change.contains(QChar(0x25BC)) && !change.contains(QChar(0x25B2)), qPrintable(change));

        // The daily earnings chart says its range, first, last, lowest and highest values.
        const boost::json::value* chart = named(tree.at("charts"), "Daily earnings");
        QVERIFY2(chart, dump.c_str());
        const QString summary = QString::fromStdString(str(chart->at("text")));
        for (const char* word : {"first", "last", "lowest", "highest"})
            QVERIFY2(summary.contains(QLatin1String(word)), qPrintable(summary));

        // The range selector is one choice of five radio buttons, 28 days chosen.
        const auto& ranges = tree.at("ranges");
        QCOMPARE(ranges.as_array().size(), size_t(5));
        for (const auto& r : ranges.as_array()) {
            QVERIFY2(str(r.at("role")) == "radio button", dump.c_str());
            QVERIFY2(hasState(r, "checked") == (str(r.at("name")) == "28 days"), dump.c_str());
        }

        // Every node Tab or a screen reader can land on has a name.
        QVERIFY2(tree.at("unnamed_focusable").as_array().empty(),
                 boost::json::serialize(tree.at("unnamed_focusable")).c_str());
    }

    void reviewReplyActionOpensTheDialog() {
        const boost::json::value tree = probe("reviews");
        QVERIFY2(tree.is_object() && !tree.as_object().contains("error"),
                 tree.is_null() ? "no answer" : boost::json::serialize(tree).c_str());
        const std::string dump = boost::json::serialize(tree);
        if (qEnvironmentVariableIsSet("VEYRA_ATSPI_DUMP")) qWarning("%s", dump.c_str());
        QVERIFY2(!tree.at("reviews").as_array().empty(), dump.c_str());
        for (const auto& item : tree.at("reviews").as_array()) {
            QCOMPARE(str(item.at("role")), std::string("list item"));
            QVERIFY2(str(item.at("name")).find(" stars, ") != std::string::npos, dump.c_str());
        }
        // Reply is an action of the item, not a word in its description; invoking it opened
        // the reply dialog.
        const auto& replied = tree.at("replied");
        QVERIFY2(str(replied.at("description")).find("\nReply") == std::string::npos, dump.c_str());
        QCOMPARE(str(tree.at("dialog").at("role")), std::string("dialog"));
    }

    // A filter puts other apps into the cards already made (the two apps in review into the
    // first two): each one that now reads another app says its new name, as it would when
    // scrolled into another row.
    void reusedCardsSayTheirNewName() {
        const boost::json::value tree = probe("cards");
        QVERIFY2(tree.is_object() && !tree.as_object().contains("error"),
                 tree.is_null() ? "no answer" : boost::json::serialize(tree).c_str());
        const std::string dump = boost::json::serialize(tree);
        if (qEnvironmentVariableIsSet("VEYRA_ATSPI_DUMP")) qWarning("%s", dump.c_str());
        const auto& before = tree.at("before").as_array();
        const auto& after = tree.at("after").as_array();
        QVERIFY2(!after.empty() && after != before, dump.c_str());
        std::set<std::string> renamed;
        for (const auto& e : tree.at("events").as_array())
            if (str(e.at("type")).find("accessible-name") != std::string::npos)
                renamed.insert(str(e.at("name")));
        // Every shown card whose place held another app before was announced under its new name.
        int moved = 0;
        for (size_t i = 0; i < after.size() && i < before.size(); ++i)
            if (after.at(i) != before.at(i)) {
                ++moved;
                QVERIFY2(renamed.contains(str(after.at(i))), dump.c_str());
            }
        QVERIFY2(moved > 0, dump.c_str());
    }

    void cleanupTestCase() {
        window_.reset();
        setup_.reset();
        bus_.reset();
        if (display_) {
            display_->terminate();
            display_->waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(AtspiE2eTest)
#include "atspi_e2e_test.moc"
