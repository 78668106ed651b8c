// veyra-dev --refresh as a program against the sandbox: one line and exit 0 when it wrote a
// snapshot; the state's message and exit 1 otherwise, without a second sign-in.
#include "data/repository.h"
#include "dev_process.h"
#include "figures/csv.h"
#include "kit/await.h"
#include "l10n.h"
#include "sandbox/sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <boost/json.hpp>

using veyra::sandbox::Sandbox;

class DevToolE2eTest : public QObject {
    Q_OBJECT

    using Run = veyra::test::DevRun;
    static Run run(const QStringList& args) { return veyra::test::runDev(args); }

private Q_SLOTS:
    void refreshOnceThenStopAtAnExpiredSession() {
        veyra::test::DevSetup setup;
        QVERIFY(setup.start());
        Sandbox& sandbox = setup.sandbox;
        const QTemporaryDir& dir = setup.dir;
        const QString& endpoints = setup.endpoints;
        const QString& data = setup.data;
        const QStringList common{QStringLiteral("--endpoints"), endpoints, QStringLiteral("--data-dir"), data,
                                 QStringLiteral("--refresh")};

        const Run first = run(common + QStringList{QStringLiteral("--client"),
                                                   dir.filePath(QStringLiteral("sandbox/client.json"))});
        QCOMPARE(first.exitCode, 0);
        static const QRegularExpression line(
            QStringLiteral("^apps 10, source errors 0, \\d+\\.\\d\\d s, report import \\d+\\.\\d\\d s$"));
        QVERIFY2(line.match(first.out).hasMatch(), qPrintable(first.out));
        QVERIFY(QFile::exists(data + QStringLiteral("/snapshot.json")));
        QVERIFY(QFile::exists(data + QStringLiteral("/token.json")));

        sandbox.setRefuseRefreshTokens(true);
        sandbox.clearLog();
        const Run second = run(common);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.out.contains(QStringLiteral("invalid_grant")), qPrintable(second.out));
        QVERIFY(!second.out.contains(u'\n'));
        for (const auto& r : sandbox.log())
            QVERIFY2(r.service != QLatin1String("oauth"), "no new consent was attempted");
        QVERIFY(!QFile::exists(data + QStringLiteral("/token.json")));
    }

    // --export and --shot read a directory a sandbox refresh filled; only --shot's pictures come
    // from the network.
    void headlessExportAndShotOfAFilledDirectory() {
        veyra::test::DevSetup setup;
        QVERIFY(setup.start());
        const QTemporaryDir& dir = setup.dir;
        const QString& endpoints = setup.endpoints;
        const QString& data = setup.data;
        // Turkish, so the status labels show the directory's language was used.
        QFile settingsIn(data + QStringLiteral("/settings.json"));
        QVERIFY(settingsIn.open(QIODevice::ReadOnly));
        QByteArray settings = settingsIn.readAll();
        settingsIn.close();
        QVERIFY(settings.contains("\"language\":\"system\""));
        settings.replace("\"language\":\"system\"", "\"language\":\"tr\"");
        QFile settingsOut(data + QStringLiteral("/settings.json"));
        QVERIFY(settingsOut.open(QIODevice::WriteOnly));
        settingsOut.write(settings);
        settingsOut.close();

        // Without a snapshot there is nothing to export.
        const QString csv = dir.filePath(QStringLiteral("apps.csv"));
        const QStringList at{QStringLiteral("--data-dir"), data};
        const Run empty = run(at + QStringList{QStringLiteral("--export"), QStringLiteral("overview"),
                                               QStringLiteral("--out"), csv});
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.err.contains(QStringLiteral("snapshot")), qPrintable(empty.err));
        QVERIFY(!QFile::exists(csv));

        const Run refreshed =
            run({QStringLiteral("--endpoints"), endpoints, QStringLiteral("--data-dir"), data,
                 QStringLiteral("--client"), dir.filePath(QStringLiteral("sandbox/client.json")),
                 QStringLiteral("--refresh")});
        QCOMPARE(refreshed.exitCode, 0);

        auto files = veyra::test::await(veyra::LocalFiles::openAt(data));
        auto repository = std::make_shared<veyra::Repository>(files);
        const veyra::SnapshotPtr snapshot = veyra::test::await(repository->cached());
        QVERIFY(snapshot && snapshot->apps.size() > 2);
        const veyra::Settings stored = veyra::test::await(repository->settings());
        veyra::L10n::setLang(veyra::AppLang::tr);

        const Run overview = run(at + QStringList{QStringLiteral("--export"), QStringLiteral("overview"),
                                                  QStringLiteral("--range"), QStringLiteral("90"),
                                                  QStringLiteral("--out"), csv});
        QCOMPARE(overview.exitCode, 0);
        const veyra::Metrics d90(snapshot, veyra::Range::d90, stored.overrides);
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QCOMPARE(bytes, veyra::appsCsv(d90).toUtf8());
        QVERIFY(bytes.contains(",Yay\xC4\xB1nda,")); // "Yayında": a Turkish status label

        const veyra::AppData& first = snapshot->apps[0];
        const QString daily = dir.filePath(QStringLiteral("daily.csv"));
        const Run oneApp = run(at + QStringList{QStringLiteral("--export"), first.app.id.toQString(),
                                                QStringLiteral("--range"), QStringLiteral("7"),
                                                QStringLiteral("--out"), daily});
        QCOMPARE(oneApp.exitCode, 0);
        QFile dailyFile(daily);
        QVERIFY(dailyFile.open(QIODevice::ReadOnly));
        QCOMPARE(
            dailyFile.readAll(),
            veyra::dailyCsv(veyra::Metrics(snapshot, veyra::Range::d7, stored.overrides), first).toUtf8());

        const Run unknown =
            run(at + QStringList{QStringLiteral("--export"), QStringLiteral("com.nobody.here"),
                                 QStringLiteral("--out"), daily});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("com.nobody.here")), qPrintable(unknown.err));

        const QString png = dir.filePath(QStringLiteral("overview.png"));
        const QString tree = dir.filePath(QStringLiteral("overview.json"));
        // The shot fetches the pictures its disk cache lacks from the addresses the snapshot names.
        const QString cache = dir.filePath(QStringLiteral("cache"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        setup.sandbox.clearLog();
        const Run shot = veyra::test::runDev(
            at + QStringList{QStringLiteral("--shot"), QStringLiteral("overview"), QStringLiteral("--out"),
                             png, QStringLiteral("--a11y"), tree},
            env);
        QCOMPARE(shot.exitCode, 0);
        QCOMPARE(QImage(png).size(), QSize(1440, 875));
        int pictures = 0;
        for (const auto& r : setup.sandbox.log())
            pictures += r.service == QLatin1String("image") && r.status == 200;
        QVERIFY2(pictures > 0, "the shot asked for the pictures");
        QDirIterator cached(cache, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(cached.hasNext(), "the pictures are in the cache the shot reads");
        QFile treeFile(tree);
        QVERIFY(treeFile.open(QIODevice::ReadOnly));
        const boost::json::value root = boost::json::parse(treeFile.readAll().toStdString());
        QCOMPARE(root.at("role").as_string(), "Window");
        QCOMPARE(root.at("rect").as_array().size(), size_t(4));
        // Every app's title is read out somewhere in the tree.
        std::function<bool(const boost::json::value&, const std::string&)> has =
            [&](const boost::json::value& node, const std::string& text) {
                for (const char* key : {"name", "value", "description"})
                    if (std::string(node.at(key).as_string().c_str()).find(text) != std::string::npos)
                        return true;
                for (const auto& child : node.at("children").as_array())
                    if (has(child, text)) return true;
                return false;
            };
        for (const veyra::AppData& app : snapshot->apps)
            QVERIFY2(has(root, app.app.title.toQString().toStdString()),
                     qPrintable(app.app.title.toQString()));
        // A figure's value is in the tree because its text interface gives it.
        std::function<const boost::json::value*(const boost::json::value&, const std::string&)> named =
            [&](const boost::json::value& node, const std::string& name) -> const boost::json::value* {
            if (node.at("name").as_string() == name.c_str()) return &node;
            for (const auto& child : node.at("children").as_array())
                if (const boost::json::value* found = named(child, name)) return found;
            return nullptr;
        };
        const boost::json::value* earnings = named(root, "Tahmini kazanç");
        QVERIFY(earnings);
        QVERIFY(earnings->at("actions").is_array());
        const std::string value(earnings->at("value").as_string().c_str());
        QVERIFY2(value.find_first_of("0123456789") != std::string::npos, value.c_str());

        const QString big = dir.filePath(QStringLiteral("small@2x.png"));
        // Later shots keep to the test's cache too.
        const Run scaled = veyra::test::runDev(
            at + QStringList{QStringLiteral("--shot"), QStringLiteral("overview"), QStringLiteral("--size"),
                             QStringLiteral("1000x640"), QStringLiteral("--scale"), QStringLiteral("2"),
                             QStringLiteral("--out"), big},
            env);
        QCOMPARE(scaled.exitCode, 0);
        QCOMPARE(QImage(big).size(), QSize(2000, 1280));
        // The window is never smaller than 1000x640: a still of a smaller one would show no real window.
        const Run tiny = run(at + QStringList{QStringLiteral("--shot"), QStringLiteral("overview"),
                                              QStringLiteral("--size"), QStringLiteral("800x600"),
                                              QStringLiteral("--out"), big});
        QCOMPARE(tiny.exitCode, 2);
        QVERIFY2(tiny.err.contains(QStringLiteral("1000x640")), qPrintable(tiny.err));

        const Run nowhere = run(at + QStringList{QStringLiteral("--shot"), QStringLiteral("nowhere"),
                                                 QStringLiteral("--out"), big});
        QCOMPARE(nowhere.exitCode, 1);
        QVERIFY2(nowhere.err.contains(QStringLiteral("overview")), qPrintable(nowhere.err));
    }
};

QTEST_GUILESS_MAIN(DevToolE2eTest)
#include "dev_tool_e2e_test.moc"
