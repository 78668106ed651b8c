#include "figures/csv.h"
#include "kit/await.h"
#include "kit/records.h"
#include "l10n.h"
#include "ui/components/toast.h"
#include "ui/shell/export_action.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {

class ScriptedDialogs final : public FileDialogs {
public:
    std::optional<QString> answer;
    QString suggested;
    std::optional<QString> openFile(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString&, const QString& name) override {
        suggested = name;
        return answer;
    }
};

// Two apps, one with a title that needs quoting and no install data, and a week of revenue.
SnapshotPtr snapshot() {
    Snapshot s = test::snapshotOf({test::app("com.example.words", "Words, \"Deluxe\"", AppStatus::live),
                                   test::app("com.example.sky", "Gökyüzü Atlası", AppStatus::pending)},
                                  DateTime::now());
    s.currency = "EUR";
    return std::make_shared<const Snapshot>(s);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class ExportActionTest : public QObject {
    Q_OBJECT

    QWidget window_;
    ToastArea* toasts_ = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs_;

private Q_SLOTS:
    void initTestCase() {
        window_.resize(800, 600);
        toasts_ = new ToastArea(&window_);
    }
    void init() {
        dialogs_ = std::make_shared<ScriptedDialogs>();
        L10n::setLang(AppLang::en);
    }

    void savesTheScreenAndSaysWhere_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<bool>("onApp");
        QTest::addColumn<QString>("toast");
        QTest::newRow("overview, English") << false << false << QStringLiteral("Saved: ");
        QTest::newRow("app page, Turkish") << true << true << QStringLiteral("Kaydedildi: ");
    }
    void savesTheScreenAndSaysWhere() {
        QFETCH(bool, turkish);
        QFETCH(bool, onApp);
        QFETCH(QString, toast);
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        dialogs_->answer = path;
        const Metrics metrics(snapshot(), Range::d28);
        const std::optional<AppData> app = onApp ? std::optional(metrics.snapshot().apps[1]) : std::nullopt;

        const auto written = test::await(exportCsv(&window_, dialogs_, metrics, app));
        QCOMPARE(written, std::optional<QString>(path));
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(dialogs_->suggested,
                 onApp ? QStringLiteral("veyra-com.example.sky-") + date + QStringLiteral(".csv")
                       : QStringLiteral("veyra-uygulamalar-") + date + QStringLiteral(".csv"));
        const QByteArray expected = (onApp ? dailyCsv(metrics, *app) : appsCsv(metrics)).toUtf8();
        QCOMPARE(readAll(path), expected);
        QVERIFY(!expected.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(toasts_->current(), toast + path);
        QTRY_COMPARE_WITH_TIMEOUT(toasts_->current(), QString(), 5000);
    }

    void cancelDoesNothing() {
        dialogs_->answer = std::nullopt;
        const auto written =
            test::await(exportCsv(&window_, dialogs_, Metrics(snapshot(), Range::d7), std::nullopt));
        QVERIFY(!written);
        QCOMPARE(toasts_->current(), QString());
    }

    // A write that fails is reported, and the older export at that path stays whole.
    void failedWriteIsReportedAndKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older export\r\n");
        }
        // The temporary file's place is taken by a directory, so the new content cannot be staged.
        QVERIFY(QDir().mkpath(path + QStringLiteral(".tmp")));
        dialogs_->answer = path;
        L10n::setLang(AppLang::tr);
        const auto written =
            test::await(exportCsv(&window_, dialogs_, Metrics(snapshot(), Range::d7), std::nullopt));
        QVERIFY(!written);
        QVERIFY2(toasts_->current().startsWith(QStringLiteral("Kaydedilemedi: ")),
                 qPrintable(toasts_->current()));
        QVERIFY(toasts_->current().size() > QStringLiteral("Kaydedilemedi: ").size());
        QCOMPARE(readAll(path), QByteArray("older export\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(toasts_->current(), QString(), 5000);

        // A folder that cannot exist (its parent is a file) is an error too, in English.
        L10n::setLang(AppLang::en);
        dialogs_->answer = path + QStringLiteral("/inside/new.csv");
        QVERIFY(!test::await(exportCsv(&window_, dialogs_, Metrics(snapshot(), Range::d7), std::nullopt)));
        QVERIFY2(toasts_->current().startsWith(QStringLiteral("Couldn't save: ")),
                 qPrintable(toasts_->current()));
    }

    void goneWindowGetsNoToast() {
        QTRY_COMPARE_WITH_TIMEOUT(toasts_->current(), QString(), 5000);
        QTemporaryDir dir;
        dialogs_->answer = dir.filePath(QStringLiteral("a.csv"));
        auto* page = new QWidget(&window_);
        QPointer<QWidget> guard(page);
        auto running = exportCsv(page, dialogs_, Metrics(snapshot(), Range::d7), std::nullopt);
        delete page;
        QVERIFY(test::await(std::move(running)).has_value());
        QCOMPARE(toasts_->current(), QString());
    }
};

QTEST_MAIN(ExportActionTest)
#include "export_action_test.moc"
