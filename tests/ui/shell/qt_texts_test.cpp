// Qt's own texts in the interface language, and the save dialog the export asks.
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/shell/qt_translations.h"
#include "ui/shell/veyra_app.h"
#include "ui/shell/widget_file_dialogs.h"
#include "ui/style/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace veyra;

namespace {

// Runs `answer` on the next file dialog shown, from inside its own event loop.
void onNextDialog(std::function<void(QFileDialog*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// What a person reads on the dialog.
struct DialogTexts {
    QString lookIn, fileName, fileType;
    QStringList buttons;
    QStringList filters;
    QString folder;
    QStringList selected;
};

DialogTexts readDialog(QFileDialog* d) {
    DialogTexts texts;
    if (auto* l = d->findChild<QLabel*>(QStringLiteral("lookInLabel"))) texts.lookIn = l->text();
    if (auto* l = d->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) texts.fileName = l->text();
    if (auto* l = d->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))) texts.fileType = l->text();
    if (auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        for (QAbstractButton* b : box->buttons())
            texts.buttons << b->text();
    texts.buttons.sort();
    texts.filters = d->nameFilters();
    texts.folder = d->directory().absolutePath();
    texts.selected = d->selectedFiles();
    return texts;
}

QStringList contextMenuTexts() {
    QLineEdit field(QStringLiteral("text"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

class QtTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        L10n::setLang(AppLang::en);
        useQtTranslations(AppLang::en);
    }
    void cleanupTestCase() { useQtTranslations(AppLang::en); }

    // The catalogue comes from the installed package: without it this fails rather than pass
    // on English texts.
    void catalogueFollowsTheLanguage_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("turkish");
        const auto row = [](const char* name, const char* context, const char* source, const char* turkish) {
            QTest::newRow(name) << QString::fromUtf8(context) << QString::fromUtf8(source)
                                << QString::fromUtf8(turkish);
        };
        row("save button", "QFileDialog", "&Save", "&Kaydet");
        row("standard save", "QPlatformTheme", "Save", "Kaydet");
        row("cancel", "QPlatformTheme", "Cancel", "İptal");
        row("look in", "QFileDialog", "Look in:", "Arama konumu:");
        row("file name", "QFileDialog", "File &name:", "Dosya a&dı:");
        row("undo", "QLineEdit", "&Undo", "&Geri al");
        row("select all", "QLineEdit", "Select All", "Tümünü Seç");
    }
    void catalogueFollowsTheLanguage() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, turkish);
        const auto say = [&] {
            return QCoreApplication::translate(context.toLatin1().constData(), source.toUtf8().constData());
        };
        QVERIFY2(
            useQtTranslations(AppLang::tr),
            qPrintable(QStringLiteral("no Turkish qtbase catalogue in %1 (package qt6-translations-l10n)")
                           .arg(qtTranslationsFolder())));
        QCOMPARE(say(), turkish);
        // Chosen again: still one catalogue, and English removes it.
        QVERIFY(useQtTranslations(AppLang::tr));
        QCOMPARE(say(), turkish);
        QVERIFY(useQtTranslations(AppLang::en));
        QCOMPARE(say(), source);
    }

    // The window installs and removes them as the language setting changes.
    void windowSwitchesThemWithTheLanguage() {
        test::ScriptedController controller;
        controller.signedIn = true;
        controller.show({.phase = Phase::ready,
                         .snapshot = std::make_shared<const Snapshot>(test::snapshotOf(
                             {test::app("com.a", "Alpha", AppStatus::live)}, DateTime::now()))});
        VeyraApp app(&controller);
        QCOMPARE(contextMenuTexts().first(), QStringLiteral("&Undo"));

        // As the controller does: the language is set, then the new settings announced.
        const Settings settings = controller.state().settings;
        L10n::setLang(AppLang::tr);
        controller.show({.settings = settings.copyWith({.language = Text("tr")})});
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("&Kaydet"));
        QVERIFY2(contextMenuTexts().contains(QStringLiteral("&Geri al")),
                 qPrintable(contextMenuTexts().join(u',')));
        QVERIFY(contextMenuTexts().contains(QStringLiteral("Tümünü Seç")));

        L10n::setLang(AppLang::en);
        controller.show({.settings = settings.copyWith({.language = Text("en")})});
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("&Save"));
        QCOMPARE(contextMenuTexts().first(), QStringLiteral("&Undo"));
    }

    // The save dialog a Turkish user sees (KIT_PNG_DIR=/tmp/x keeps a picture of it).
    void saveDialogInTurkish() {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::apply(*app);
        L10n::setLang(AppLang::tr);
        QVERIFY(useQtTranslations(AppLang::tr));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"veyra-uygulamalar-2024-05-01.csv", "notlar.csv"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        WidgetFileDialogs dialogs;
        // A first save puts the next dialog into that folder.
        onNextDialog([&](QFileDialog* d) {
            d->selectFile(dir.filePath(QStringLiteral("ilk.csv")));
            static_cast<QDialog*>(d)->accept(); // as the Save button does
        });
        QVERIFY(dialogs.saveFile(QStringLiteral("Dışa aktar"), QStringLiteral("x.csv"),
                                 QStringLiteral("CSV (*.csv)")));

        DialogTexts seen;
        onNextDialog([&](QFileDialog* d) {
            d->resize(720, 460);
            QTest::qWait(300); // the folder's listing fills in
            seen = readDialog(d);
            const QString pictures = qEnvironmentVariable("KIT_PNG_DIR");
            if (!pictures.isEmpty())
                d->grab().save(QDir(pictures).filePath(QStringLiteral("save-dialog-tr.png")));
            d->reject();
        });
        const auto path =
            dialogs.saveFile(QStringLiteral("Dışa aktar"), QStringLiteral("veyra-uygulamalar.csv"),
                             QStringLiteral("CSV (*.csv)"));
        QVERIFY(!path);
        QCOMPARE(seen.lookIn, QStringLiteral("Arama konumu:"));
        QCOMPARE(seen.fileName, QStringLiteral("Dosya a&dı:"));
        QVERIFY2(seen.buttons.contains(QStringLiteral("&Kaydet")), qPrintable(seen.buttons.join(u',')));
        QVERIFY2(seen.buttons.contains(QStringLiteral("İptal")), qPrintable(seen.buttons.join(u',')));
        QVERIFY(!seen.buttons.contains(QStringLiteral("&Save")));
    }

    // The save dialog filters CSV files, adds ".csv" to a bare name and opens where the last
    // save went; a cancelled dialog changes nothing.
    void saveDialogFiltersAndRemembersTheFolder() {
        QTemporaryDir first, second;
        WidgetFileDialogs dialogs;
        const QString csv = QStringLiteral("CSV (*.csv)");

        DialogTexts seen;
        onNextDialog([&](QFileDialog* d) {
            seen = readDialog(d);
            d->selectFile(first.filePath(QStringLiteral("report")));
            static_cast<QDialog*>(d)->accept(); // as the Save button does
        });
        QCOMPARE(dialogs.saveFile(QStringLiteral("Export"), QStringLiteral("a.csv"), csv),
                 std::optional<QString>(first.filePath(QStringLiteral("report.csv"))));
        QCOMPARE(seen.filters, QStringList{csv});
        QCOMPARE(seen.folder, QDir::homePath());
        QCOMPARE(seen.selected, QStringList{QDir::home().filePath(QStringLiteral("a.csv"))});
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("&Save"), QStringLiteral("Cancel")}));

        onNextDialog([&](QFileDialog* d) {
            seen = readDialog(d);
            d->reject();
        });
        QVERIFY(!dialogs.saveFile(QStringLiteral("Export"), QStringLiteral("b.csv"), csv));
        QCOMPARE(seen.folder, first.path());
        QCOMPARE(seen.selected, QStringList{first.filePath(QStringLiteral("b.csv"))});

        onNextDialog([&](QFileDialog* d) {
            d->selectFile(second.filePath(QStringLiteral("c.csv")));
            static_cast<QDialog*>(d)->accept(); // as the Save button does
        });
        QVERIFY(dialogs.saveFile(QStringLiteral("Export"), QStringLiteral("c.csv"), csv));
        onNextDialog([&](QFileDialog* d) {
            seen = readDialog(d);
            d->reject();
        });
        QVERIFY(!dialogs.saveFile(QStringLiteral("Export"), QStringLiteral("d.csv"), csv));
        QCOMPARE(seen.folder, second.path());
        QCOMPARE(dialogs.saveFolder(), second.path());
    }
};

QTEST_MAIN(QtTextsTest)
#include "qt_texts_test.moc"
