#include "figures/csv.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "l10n.h"
#include "ui/components/toast.h"
#include "ui/shell/export_action.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace veyra;

namespace {

class ScriptedDialogs final : public FileDialogs {
public:
    std::optional<QString> answer;
    QString suggested;
    QString filter;
    std::optional<QString> openFile(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString&, const QString& name, const QString& f) override {
        suggested = name;
        filter = f;
        return answer;
    }
};

class FolderOpener final : public UrlOpener {
public:
    QStringList shown;
    bool answer = true;
    bool open(const QString&) override { return false; }
    bool showFolder(const QString& url) override {
        shown << url;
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

    // A fresh window per case, so no toast of an earlier case is still on screen.
    std::unique_ptr<QWidget> window_;
    ToastArea* toasts_ = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    std::shared_ptr<FolderOpener> opener_;

    QCoro::Task<std::optional<QString>> save(QWidget* where, const Metrics& metrics,
                                             std::optional<AppData> app = std::nullopt) {
        return exportCsv(where, dialogs_, opener_, metrics, std::move(app));
    }

    QPushButton* button() const { return test::child<QPushButton>(toasts_, "toastAction"); }

private Q_SLOTS:
    void cleanup() { window_.reset(); }
    void init() {
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        toasts_ = new ToastArea(window_.get());
        dialogs_ = std::make_shared<ScriptedDialogs>();
        opener_ = std::make_shared<FolderOpener>();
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

        const auto written = test::await(save(window_.get(), metrics, app));
        QCOMPARE(written, std::optional<QString>(path));
        QCOMPARE(dialogs_->filter, QStringLiteral("CSV (*.csv)"));
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(dialogs_->suggested,
                 onApp ? QStringLiteral("veyra-com.example.sky-") + date + QStringLiteral(".csv")
                       : QStringLiteral("veyra-uygulamalar-") + date + QStringLiteral(".csv"));
        const QByteArray expected = (onApp ? dailyCsv(metrics, *app) : appsCsv(metrics)).toUtf8();
        QCOMPARE(readAll(path), expected);
        QVERIFY(!expected.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(toasts_->current(), toast + path);
        QVERIFY(button()->isVisibleTo(toasts_));
        QCOMPARE(button()->text(),
                 turkish ? QStringLiteral("Klasörde göster") : QStringLiteral("Show in folder"));
    }

    // "Show in folder" takes a real click (the area lets the mouse through only while it has a
    // button), hands the folder's file: URL to the opener and closes the toast.
    void savedToastShowsTheFolder() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTemporaryDir dir;
        dialogs_->answer = dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(test::await(save(window_.get(), Metrics(snapshot(), Range::d7))));
        QPushButton* showFolder = button();
        QVERIFY(showFolder->isVisible());
        QVERIFY(!toasts_->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QPoint centre = showFolder->mapTo(window_.get(), showFolder->rect().center());
        QCOMPARE(window_->childAt(centre), showFolder);
        // Away from the toast the window gets the clicks.
        QVERIFY(!toasts_->geometry().contains(QPoint(5, 5)));
        QTest::mouseClick(showFolder, Qt::LeftButton);
        QCOMPARE(opener_->shown, QStringList{QUrl::fromLocalFile(dir.path()).toString()});
        QCOMPARE(toasts_->current(), QString());

        // A message without a button never takes the mouse.
        toasts_->show(QStringLiteral("Copied: x"), ToastArea::shortMs);
        QVERIFY(toasts_->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!button()->isVisibleTo(toasts_));
        QTRY_COMPARE(toasts_->current(), QString());

        // The opener refusing is said, not swallowed.
        opener_->answer = false;
        QVERIFY(test::await(save(window_.get(), Metrics(snapshot(), Range::d7))));
        QTest::mouseClick(button(), Qt::LeftButton);
        QCOMPARE(toasts_->current(), QStringLiteral("Couldn't open the folder."));
        window_->hide();
    }

    // A place that cannot be written: the failure is said, and neither the file, its
    // temporary nor a missing folder is left behind.
    void unwritablePlaceFailsAndLeavesNothing_data() {
        QTest::addColumn<QString>("place"); // "TMP/" is a fresh temporary folder
        QTest::newRow("proc") << QStringLiteral("/proc/veyra-export.csv");
        QTest::newRow("folder under proc") << QStringLiteral("/proc/veyra-missing/export.csv");
        QTest::newRow("missing folder") << QStringLiteral("TMP/missing/deeper/export.csv");
        QTest::newRow("folder named like the file") << QStringLiteral("TMP/taken");
    }
    void unwritablePlaceFailsAndLeavesNothing() {
        QFETCH(QString, place);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        const QString path = place.replace(QStringLiteral("TMP/"), dir.path() + QLatin1Char('/'));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        dialogs_->answer = path;
        const auto written = test::await(save(window_.get(), Metrics(snapshot(), Range::d7)));
        QVERIFY(!written);
        QVERIFY2(toasts_->current().startsWith(QStringLiteral("Couldn't save: ")),
                 qPrintable(toasts_->current()));
        QVERIFY(toasts_->current().size() > QStringLiteral("Couldn't save: ").size());
        QVERIFY(!button()->isVisibleTo(toasts_));
        if (!path.endsWith(QStringLiteral("/taken"))) QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".tmp")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void cancelDoesNothing() {
        dialogs_->answer = std::nullopt;
        const auto written = test::await(save(window_.get(), Metrics(snapshot(), Range::d7)));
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
        const auto written = test::await(save(window_.get(), Metrics(snapshot(), Range::d7)));
        QVERIFY(!written);
        QVERIFY2(toasts_->current().startsWith(QStringLiteral("Kaydedilemedi: ")),
                 qPrintable(toasts_->current()));
        QVERIFY(toasts_->current().size() > QStringLiteral("Kaydedilemedi: ").size());
        QCOMPARE(readAll(path), QByteArray("older export\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(toasts_->current(), QString(), 5000);

        // A folder that cannot exist (its parent is a file) is an error too, in English.
        L10n::setLang(AppLang::en);
        dialogs_->answer = path + QStringLiteral("/inside/new.csv");
        QVERIFY(!test::await(save(window_.get(), Metrics(snapshot(), Range::d7))));
        QVERIFY2(toasts_->current().startsWith(QStringLiteral("Couldn't save: ")),
                 qPrintable(toasts_->current()));
    }

    void goneWindowGetsNoToast() {
        QTRY_COMPARE_WITH_TIMEOUT(toasts_->current(), QString(), 5000);
        QTemporaryDir dir;
        dialogs_->answer = dir.filePath(QStringLiteral("a.csv"));
        auto* page = new QWidget(window_.get());
        QPointer<QWidget> guard(page);
        auto running = save(page, Metrics(snapshot(), Range::d7));
        delete page;
        QVERIFY(test::await(std::move(running)).has_value());
        QCOMPARE(toasts_->current(), QString());
    }
};

QTEST_MAIN(ExportActionTest)
#include "export_action_test.moc"
