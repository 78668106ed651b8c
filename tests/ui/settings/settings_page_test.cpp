#include "data/http/failure.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/components/bucket_editor.h"
#include "ui/settings/app_store_form.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/toggle_switch.h"
#include "ui/style/tokens.h"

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

// Records what the page asks for and answers as told.
class RecordingController final : public Controller {
public:
    DashboardState current;
    QStringList calls;
    std::optional<AscCredentials> connected;
    std::optional<QString> connectAnswer; // the message connectAppStore returns
    bool connectHangs = false;

    RecordingController() { current.phase = Phase::ready; }
    void show(DashboardState next) {
        current = std::move(next);
        Q_EMIT stateChanged(current);
    }
    const DashboardState& state() const override { return current; }
    bool hasClient() const override { return true; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> signIn() override { co_return; }
    QCoro::Task<> signOut() override {
        calls << "signOut";
        co_return;
    }
    QCoro::Task<> resetClient() override {
        calls << "resetClient";
        co_return;
    }
    QCoro::Task<> importClient(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials key) override {
        calls << "connectAppStore";
        connected = key;
        if (!connectAnswer) {
            DashboardState next = current;
            next.hasAppStore = true;
            show(next);
        }
        co_return connectAnswer;
    }
    QCoro::Task<> disconnectAppStore() override {
        calls << "disconnectAppStore";
        DashboardState next = current;
        next.hasAppStore = false;
        show(next);
        co_return;
    }
    QCoro::Task<> setBuckets(std::vector<QString> names) override {
        calls << "setBuckets:" + QStringList(names.begin(), names.end()).join('|');
        DashboardState next = current;
        next.settings = next.settings.copyWith({.buckets = std::vector<Text>(names.begin(), names.end())});
        show(next);
        co_return;
    }
    QCoro::Task<> setNotifications(bool on) override {
        calls << QStringLiteral("notifications:%1").arg(on);
        co_return;
    }
    QCoro::Task<> setReadConsole(bool on) override {
        calls << QStringLiteral("readConsole:%1").arg(on);
        co_return;
    }
    QCoro::Task<> setLanguage(QString language) override {
        calls << "language:" + language;
        co_return;
    }
    QCoro::Task<> setStatusOverride(QString, std::optional<AppStatus>) override { co_return; }
    QCoro::Task<> reply(QString, QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> sampleReport(QString, ErrorIssue) override { co_return std::nullopt; }
};

struct Rig {
    QTemporaryDir dir;
    RecordingController controller;
    std::shared_ptr<test::PickingDialogs> dialogs = std::make_shared<test::PickingDialogs>();
    SettingsPage page{&controller, PlatformRegistry{.fileDialogs = dialogs}, Endpoints{}};
    AppStoreSection* section() const { return page.findChild<AppStoreSection*>(); }
    template <class T = QPushButton> T* find(const char* name) const {
        return page.findChild<T*>(QString::fromLatin1(name));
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
        rig.section()->keyField()->setText(typed);
        rig.pickKey(file, key);
        QCOMPARE(rig.section()->keyField()->text(), keyId);
        QCOMPARE(rig.section()->chosenFileName(), file);
        QCOMPARE(rig.dialogs->filter, QStringLiteral("App Store Connect key (*.p8)"));
    }

    void connectNeedsIssuerKeyAndFile_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << false << "Issuer ID, Key ID and the .p8 file are required.";
        QTest::newRow("tr") << true << "Issuer ID, Key ID ve .p8 dosyası gerekli.";
    }
    void connectNeedsIssuerKeyAndFile() {
        QFETCH(bool, turkish);
        QFETCH(QString, message);
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        Rig rig;
        rig.section()->issuerField()->setText("issuer");
        test::await(rig.section()->connectKey());
        QCOMPARE(rig.section()->error(), message);
        QVERIFY(!rig.controller.connected);
    }

    void connectsWithTrimmedFieldsAndForgetsThem() {
        Rig rig;
        rig.section()->issuerField()->setText("  issuer-1 ");
        rig.pickKey("AuthKey_K1.p8", key);
        test::await(rig.section()->connectKey());
        QVERIFY(rig.controller.connected);
        QCOMPARE(rig.controller.connected->issuer.toQString(), QStringLiteral("issuer-1"));
        QCOMPARE(rig.controller.connected->key.toQString(), QStringLiteral("K1"));
        QCOMPARE(rig.controller.connected->vendor.toQString(), QString()); // no vendor is allowed
        QCOMPARE(rig.controller.connected->p8.toQString(), QString::fromUtf8(key));
        QVERIFY(rig.find("disconnectKey")->isVisibleTo(&rig.page));
        QVERIFY(!rig.find("connectKey")->isVisibleTo(&rig.page));
        rig.find("disconnectKey")->click();
        rig.answer(false);
        QVERIFY(!rig.controller.calls.contains("disconnectAppStore"));
        rig.find("disconnectKey")->click();
        rig.answer(true);
        QTRY_VERIFY(rig.find("connectKey")->isVisibleTo(&rig.page));
        QVERIFY(rig.page.findChild<QWidget*>("undoDisconnect")->isVisibleTo(&rig.page));
        QVERIFY(rig.section()->issuerField()->text().isEmpty());
        QVERIFY(rig.section()->keyField()->text().isEmpty());
        QVERIFY(rig.section()->chosenFileName().isEmpty());
    }

    void aRefusedKeyKeepsTheForm() {
        Rig rig;
        rig.controller.connectAnswer = QStringLiteral("App Store Connect refused the key.");
        rig.section()->issuerField()->setText("issuer");
        rig.pickKey("AuthKey_K1.p8", key);
        test::await(rig.section()->connectKey());
        QCOMPARE(rig.section()->error(), QStringLiteral("App Store Connect refused the key."));
        QCOMPARE(rig.section()->issuerField()->text(), QStringLiteral("issuer"));
        QCOMPARE(rig.section()->chosenFileName(), QStringLiteral("AuthKey_K1.p8"));
        QVERIFY(rig.find("connectKey")->isEnabled());
        test::await(rig.section()->connectKey()); // and again, as it is
        QCOMPARE(rig.controller.calls.count("connectAppStore"), 2);
    }

    void anOversizedKeyIsRefusedUnread() {
        Rig rig;
        rig.pickKey("AuthKey_BIG.p8", QByteArray(100 * 1024, 'A'));
        QVERIFY(rig.section()->error().contains(QStringLiteral("too large")));
        QVERIFY(rig.section()->chosenFileName().isEmpty());
        QVERIFY(rig.section()->keyField()->text().isEmpty());
        rig.section()->issuerField()->setText("issuer");
        rig.section()->keyField()->setText("K");
        test::await(rig.section()->connectKey());
        QVERIFY(!rig.controller.connected);
    }

    void controlsCallTheController() {
        Rig rig;
        rig.find("language-tr")->click();
        rig.find<ToggleSwitch>("readConsole")->click();
        rig.find<ToggleSwitch>("notifications")->click();
        QCOMPARE(rig.controller.calls, (QStringList{"language:tr", "readConsole:0", "notifications:0"}));
        auto* editor = rig.page.findChild<BucketEditor*>();
        editor->field()->setText(" gs://pubsite_prod_rev_0123/stats/installs/ ");
        editor->submit();
        QCOMPARE(rig.controller.calls.last(),
                 QStringLiteral("setBuckets:gs://pubsite_prod_rev_0123/stats/installs/"));
        QCOMPARE(editor->buckets(), QStringList{"gs://pubsite_prod_rev_0123/stats/installs/"});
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
        DashboardState next = rig.controller.current;
        next.settingsKeptAside = QStringLiteral("settings.damaged-1.json");
        rig.controller.show(next);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), text);
        QCOMPARE(note->textFormat(), Qt::PlainText);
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
