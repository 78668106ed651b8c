#include "data/http/failure.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/fakes.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/components/bucket_editor.h"
#include "ui/components/toast.h"
#include "ui/settings/app_store_form.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/toggle_switch.h"
#include "ui/style/tokens.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {

// The page over a scripted controller whose state follows what the page asks for.
struct Rig {
    QTemporaryDir dir;
    test::ScriptedController controller{DashboardState{.phase = Phase::ready}};
    std::shared_ptr<test::PickingDialogs> dialogs = std::make_shared<test::PickingDialogs>();
    SettingsPage page{&controller, PlatformRegistry{.fileDialogs = dialogs}, Endpoints{}};
    Rig() {
        controller.signedIn = true;
        controller.followActions();
    }
    // Answers the confirmation the page asked.
    void answer(bool yes) {
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = page.findChild<QMessageBox*>(QStringLiteral("confirmDialog"))) &&
                    box->isVisible());
        box->findChild<QPushButton*>(yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))
            ->click();
        QTRY_VERIFY(!box->isVisible());
    }
    AppStoreSection* section() const { return page.findChild<AppStoreSection*>(); }
    template <class T = QPushButton> T* find(const char* name) const { return test::child<T>(&page, name); }
    QLineEdit* issuer() const { return find<QLineEdit>("issuerId"); }
    QLineEdit* keyId() const { return find<QLineEdit>("keyId"); }
    // What connectAppStore was given: issuer, key id, vendor and the key file's text.
    QStringList connected() const { return controller.argsOf(QStringLiteral("connectAppStore")); }
    void pickKey(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        dialogs->answer = path;
        test::await(section()->pickP8());
    }
};

const QByteArray key = "-----BEGIN PRIVATE KEY-----\nMIGT\n-----END PRIVATE KEY-----\n";

} // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { style::motion::setEnabled(false); }
    void init() { L10n::setLang(AppLang::en); }

    void keyIdFromTheFileName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("keyId");
        QTest::newRow("empty field is filled") << ""
                                               << "AuthKey_AB12CD34.p8"
                                               << "AB12CD34";
        QTest::newRow("typed value is kept") << "MINE"
                                             << "AuthKey_AB12CD34.p8"
                                             << "MINE";
        QTest::newRow("other name fills nothing") << ""
                                                  << "key.p8"
                                                  << "";
        QTest::newRow("lower case is no key id") << ""
                                                 << "AuthKey_ab12.p8"
                                                 << "";
    }
    void keyIdFromTheFileName() {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QString, keyId);
        Rig rig;
        rig.keyId()->setText(typed);
        rig.pickKey(file, key);
        QCOMPARE(rig.keyId()->text(), keyId);
        QCOMPARE(rig.section()->chosenFileName(), file);
        QCOMPARE(rig.dialogs->filter, QStringLiteral("App Store Connect key (*.p8)"));
    }

    void connectNeedsIssuerKeyAndFile_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false << "Issuer ID, Key ID and the .p8 file are required.";
        QTest::newRow("tr") << true << "Issuer ID, Key ID ve .p8 dosyası gerekli.";
    }
    // The message names what is missing, and goes once the form changes.
    void requiredNamesTheMissingField_data() {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("keyId");
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("issuer") << ""
                                << "K1" << true << "Issuer ID is required.";
        QTest::newRow("key id") << "i"
                                << "" << true << "Key ID is required.";
        QTest::newRow("file") << "i"
                              << "K1" << false << "the .p8 file is required.";
        QTest::newRow("key id and file") << "i"
                                         << "" << false << "Key ID and the .p8 file are required.";
    }
    void requiredNamesTheMissingField() {
        QFETCH(QString, issuer);
        QFETCH(QString, keyId);
        QFETCH(bool, file);
        QFETCH(QString, message);
        Rig rig;
        if (file) rig.pickKey("key.p8", key);
        rig.issuer()->setText(issuer);
        rig.keyId()->setText(keyId);
        test::await(rig.section()->connectKey());
        QCOMPARE(rig.section()->error(), message);
        rig.issuer()->setFocus();
        QTest::keyClicks(rig.issuer(), QStringLiteral("x"));
        QCOMPARE(rig.section()->error(), QString());
    }

    // A Key ID read from a file's name follows the next file; one the user typed stays.
    void keyIdFollowsTheChosenFile() {
        Rig rig;
        rig.pickKey("AuthKey_AAA111.p8", key);
        QCOMPARE(rig.keyId()->text(), QStringLiteral("AAA111"));
        rig.pickKey("AuthKey_BBB222.p8", key);
        QCOMPARE(rig.keyId()->text(), QStringLiteral("BBB222"));
        rig.keyId()->setText(QStringLiteral("TYPED"));
        rig.pickKey("AuthKey_CCC333.p8", key);
        QCOMPARE(rig.keyId()->text(), QStringLiteral("TYPED"));
    }

    void connectNeedsIssuerKeyAndFile() {
        QFETCH(bool, turkish);
        QFETCH(QString, message);
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        Rig rig;
        // Nothing filled in: all three are named.

        test::await(rig.section()->connectKey());
        QCOMPARE(rig.section()->error(), message);
        QVERIFY(rig.connected().isEmpty());
    }

    void connectsWithTrimmedFieldsAndForgetsThem() {
        Rig rig;
        rig.issuer()->setText("  issuer-1 ");
        rig.pickKey("AuthKey_K1.p8", key);
        test::await(rig.section()->connectKey());
        QCOMPARE(rig.connected().size(), 1);
        const QStringList sent = rig.connected().first().split(QLatin1Char('|'));
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0], QStringLiteral("issuer-1"));
        QCOMPARE(sent[1], QStringLiteral("K1"));
        QCOMPARE(sent[2], QString()); // no vendor is allowed
        QCOMPARE(sent[3], QString::fromUtf8(key));
        QVERIFY(rig.find("disconnectKey")->isVisibleTo(&rig.page));
        QVERIFY(!rig.find("connectKey")->isVisibleTo(&rig.page));
        rig.find("disconnectKey")->click();
        rig.answer(false);
        QVERIFY(!rig.controller.calls.contains("disconnectAppStore"));
        rig.find("disconnectKey")->click();
        rig.answer(true);
        QTRY_VERIFY(rig.find("connectKey")->isVisibleTo(&rig.page));
        QVERIFY(rig.page.findChild<QWidget*>("undoDisconnect")->isVisibleTo(&rig.page));
        QVERIFY(rig.issuer()->text().isEmpty());
        QVERIFY(rig.keyId()->text().isEmpty());
        QVERIFY(rig.section()->chosenFileName().isEmpty());
    }

    void aRefusedKeyKeepsTheForm() {
        Rig rig;
        rig.controller.connectAnswer = QStringLiteral("App Store Connect refused the key.");
        rig.issuer()->setText("issuer");
        rig.pickKey("AuthKey_K1.p8", key);
        test::await(rig.section()->connectKey());
        QCOMPARE(rig.section()->error(), QStringLiteral("App Store Connect refused the key."));
        QCOMPARE(rig.issuer()->text(), QStringLiteral("issuer"));
        QCOMPARE(rig.section()->chosenFileName(), QStringLiteral("AuthKey_K1.p8"));
        QVERIFY(rig.find("connectKey")->isEnabled());
        test::await(rig.section()->connectKey()); // and again, as it is
        QCOMPARE(rig.connected().size(), 2);
    }

    void anOversizedKeyIsRefusedUnread() {
        Rig rig;
        rig.pickKey("AuthKey_BIG.p8", QByteArray(100 * 1024, 'A'));
        QVERIFY(rig.section()->error().contains(QStringLiteral("too large")));
        QVERIFY(rig.section()->chosenFileName().isEmpty());
        QVERIFY(rig.keyId()->text().isEmpty());
        rig.issuer()->setText("issuer");
        rig.keyId()->setText("K");
        test::await(rig.section()->connectKey());
        QVERIFY(rig.connected().isEmpty());
    }

    void controlsCallTheController() {
        Rig rig;
        rig.find("language-tr")->click();
        rig.find<ToggleSwitch>("readConsole")->click();
        rig.find<ToggleSwitch>("notifications")->click();
        QCOMPARE(rig.controller.calls, (QStringList{"language:tr", "readConsole:0", "notifications:0"}));
        auto* editor = rig.page.findChild<BucketEditor*>();
        test::child<QLineEdit>(editor, "bucketField")
            ->setText(" gs://pubsite_prod_rev_0123/stats/installs/ ");
        editor->submit();
        QCOMPARE(rig.controller.calls.last(),
                 QStringLiteral("setBuckets:gs://pubsite_prod_rev_0123/stats/installs/"));
        QCOMPARE(editor->buckets(), QStringList{"gs://pubsite_prod_rev_0123/stats/installs/"});
    }

    // A change that fails says why in a toast; none is swallowed, Disconnect included.
    void aFailedChangeIsShown_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("control"); // empty: the bucket editor's field
        QTest::newRow("disconnect") << "disconnectAppStore"
                                    << "disconnectKey";
        QTest::newRow("language") << "language"
                                  << "language-tr";
        QTest::newRow("console switch") << "readConsole"
                                        << "readConsole";
        QTest::newRow("notifications switch") << "notifications"
                                              << "notifications";
        QTest::newRow("buckets") << "setBuckets"
                                 << "";
    }
    void aFailedChangeIsShown() {
        QFETCH(QString, kind);
        QFETCH(QString, control);
        Rig rig;
        auto* toasts = new ToastArea(&rig.page);
        rig.controller.show({.hasAppStore = true});
        rig.controller.fail(kind, FileError(QStringLiteral("Couldn't write settings.json")));
        if (control.isEmpty()) {
            auto* editor = rig.page.findChild<BucketEditor*>();
            test::child<QLineEdit>(editor, "bucketField")->setText(QStringLiteral("pubsite_prod_rev_1"));
            editor->submit();
        } else {
            test::child<QAbstractButton>(&rig.page, qPrintable(control))->click();
            if (kind == QLatin1String("disconnectAppStore")) rig.answer(true);
        }
        QTRY_COMPARE(rig.controller.argsOf(kind).size(), 1);
        QTRY_COMPARE(toasts->current(), QStringLiteral("Couldn't write settings.json"));
        // Still connected, and Disconnect can be pressed again.
        QVERIFY(rig.find("disconnectKey")->isVisibleTo(&rig.page));
        QVERIFY(rig.find("disconnectKey")->isEnabled());
    }

    void accountButtonsCloseThePageFirst_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("sign out") << "signOut"
                                  << "signOut";
        QTest::newRow("change client") << "changeClient"
                                       << "resetClient";
    }
    void accountButtonsCloseThePageFirst() {
        QFETCH(QString, button);
        QFETCH(QString, call);
        Rig rig;
        QStringList order;
        connect(&rig.page, &SettingsPage::closeRequested,
                [&] { order << "closed:" + rig.controller.calls.join(','); });
        rig.page.findChild<QPushButton*>(button)->click();
        rig.answer(false);
        QVERIFY(order.isEmpty());
        QVERIFY(rig.controller.calls.isEmpty());
        rig.page.findChild<QPushButton*>(button)->click();
        rig.answer(true);
        QTRY_COMPARE(order, QStringList{"closed:"});
        QCOMPARE(rig.controller.calls, QStringList{call});
    }

    // Once a damaged settings file was kept aside the page says where, in both languages.
    void keptDamagedSettingsAreNamed_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << int(AppLang::en)
                            << "The settings file was damaged; a copy was kept as settings.damaged-1.json.";
        QTest::newRow("tr")
            << int(AppLang::tr)
            << "Ayarlar dosyası bozuktu; bir kopyası settings.damaged-1.json adıyla saklandı.";
    }
    void keptDamagedSettingsAreNamed() {
        QFETCH(int, lang);
        QFETCH(QString, text);
        L10n::setLang(AppLang(lang));
        Rig rig;
        rig.page.show();
        auto* note = rig.find<QLabel>("settingsKeptAside");
        QVERIFY(note && !note->isVisible());
        rig.controller.show({.settingsKeptAside = QStringLiteral("settings.damaged-1.json")});
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), text);
        QCOMPARE(note->textFormat(), Qt::PlainText);
    }

    void missingNotificationServiceIsSaid() {
        Rig rig;
        rig.page.show();
        auto* note = rig.find<QLabel>("notificationsUnavailable");
        QVERIFY(!note->isVisible());
        rig.controller.show({.notificationsAvailable = false});
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("System notifications are not available on this computer."));
    }

    void escapeGoesBack() {
        Rig rig;
        QSignalSpy closed(&rig.page, &SettingsPage::closeRequested);
        QTest::keyClick(&rig.page, Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
