#include "ui/settings/settings_page.h"

#include "data/http/failure.h"
#include "data/store/picked_file.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/components/accessible.h"
#include "ui/components/bucket_editor.h"
#include "ui/components/confirm.h"
#include "ui/components/page_parts.h"
#include "ui/components/panel.h"
#include "ui/components/run_action.h"
#include "ui/components/toast.h"
#include "ui/settings/app_store_form.h"
#include "ui/settings/toggle_switch.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace veyra {

using namespace veyra::style;

namespace {

constexpr int columnMaxWidth = 760;

QPushButton* textButton(const QString& text) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(text);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, color::info);
    b->setPalette(p);
    return b;
}

QLineEdit* field(const QString& label, const QString& placeholder = {}) {
    auto* f = new QLineEdit;
    f->setAccessibleName(label);
    f->setPlaceholderText(placeholder.isEmpty() ? label : placeholder);
    return f;
}

// A label over its field.
QWidget* labelled(const QString& label, QWidget* fieldWidget) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::xs);
    column->addWidget(parts::styled(label, style::font(type::small), color::muted));
    column->addWidget(fieldWidget);
    return box;
}

// A switch row: title and explanation at the left, the switch at the right.
QWidget* switchRow(ToggleSwitch* toggle, const QString& title, const QString& text) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::l);
    auto* column = new QVBoxLayout;
    column->setSpacing(space::xs);
    column->addWidget(parts::styled(title, style::font(type::body, QFont::DemiBold), color::text));
    column->addWidget(parts::styled(text, style::font(type::small), color::muted));
    row->addLayout(column, 1);
    row->addWidget(toggle, 0, Qt::AlignTop);
    toggle->setAccessibleName(title);
    return box;
}

} // namespace

AppStoreSection::AppStoreSection(Controller* controller, PlatformRegistry platform, Endpoints endpoints,
                                 QWidget* parent)
    : QWidget(parent), controller_(controller), platform_(std::move(platform)),
      endpoints_(std::move(endpoints)), forms_(new QVBoxLayout(this)) {
    forms_->setContentsMargins(0, 0, 0, 0);
    // Not connected: the key form.
    form_ = new QWidget;
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::m);
    auto* intro = new QHBoxLayout;
    intro->addWidget(
        parts::styled(
            t("iOS uygulamaların için App Store Connect API anahtarı ekle: satış raporları için \"Sales\" "
              "rolünde bir ekip anahtarı (Team key) gerekir, bireysel anahtarlar Sales and Finance "
              "verisini okuyamaz; yorumlara cevap için \"Customer Support\". Anahtar yalnızca bu "
              "bilgisayarda saklanır.",
              "For iOS apps, add an App Store Connect API key: sales reports need a team key with the "
              "\"Sales\" role, as individual keys cannot read Sales and Finance; \"Customer Support\" "
              "to reply to reviews. The key is stored only on this computer."),
            style::font(type::body), color::muted),
        1);
    QPushButton* create = textButton(t("Anahtar oluştur", "Create a key"));
    create->setObjectName(QStringLiteral("createKey"));
    connect(create, &QPushButton::clicked, this, [this] {
        if (platform_.urlOpener)
            platform_.urlOpener->open(endpoints_.appStoreConnectWeb +
                                      QStringLiteral("/access/integrations/api"));
    });
    intro->addWidget(create, 0, Qt::AlignTop);
    column->addLayout(intro);
    undo_ = new QWidget;
    undo_->setObjectName(QStringLiteral("undoDisconnect"));
    auto* undoRow = new QHBoxLayout(undo_);
    undoRow->setContentsMargins(0, 0, 0, 0);
    undoRow->addWidget(
        parts::styled(t("Anahtar bu bilgisayardan silindi.", "The key was deleted from this computer."),
                      style::font(type::body), color::warn),
        1);
    QPushButton* undo = textButton(t("Geri al", "Undo"));
    undo->setObjectName(QStringLiteral("undoDisconnectButton"));
    connect(undo, &QPushButton::clicked, this, [this, undo] { undoDisconnect(undo); });
    undoRow->addWidget(undo);
    undo_->hide();
    column->addWidget(undo_);

    issuer_ = field(QStringLiteral("Issuer ID"));
    issuer_->setObjectName(QStringLiteral("issuerId"));
    keyId_ = field(QStringLiteral("Key ID"));
    keyId_->setObjectName(QStringLiteral("keyId"));
    auto* ids = new QHBoxLayout;
    ids->setSpacing(space::m);
    ids->addWidget(labelled(QStringLiteral("Issuer ID"), issuer_), 3);
    ids->addWidget(labelled(QStringLiteral("Key ID"), keyId_), 2);
    column->addLayout(ids);

    const QString vendorLabel = t("Vendor number (indirmeler için)", "Vendor number (for downloads)");
    vendor_ = field(vendorLabel, t("Payments and Financial Reports sayfasında",
                                   "On the Payments and Financial Reports page"));
    vendor_->setObjectName(QStringLiteral("vendorNumber"));
    // A message of an earlier attempt goes once the form changes.
    for (QLineEdit* f : {issuer_, keyId_, vendor_})
        connect(f, &QLineEdit::textEdited, this, [this] { setError({}); });
    pick_ = new QPushButton(icons::icon(QString::fromLatin1(icons::key), color::text),
                            t(".p8 dosyası seç", "Choose .p8 file"));
    pick_->setObjectName(QStringLiteral("pickP8"));
    pick_->setCursor(Qt::PointingHandCursor);
    connect(pick_, &QPushButton::clicked, this, [this] { pickP8(); });
    auto* vendorRow = new QHBoxLayout;
    vendorRow->setSpacing(space::m);
    vendorRow->addWidget(labelled(vendorLabel, vendor_), 1);
    vendorRow->addWidget(pick_, 0, Qt::AlignBottom);
    column->addLayout(vendorRow);

    error_ = parts::styled({}, style::font(type::body), color::bad);
    error_->setObjectName(QStringLiteral("appStoreError"));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->hide();
    column->addWidget(error_);
    connect_ = new QPushButton(t("Bağla", "Connect"));
    connect_->setObjectName(QStringLiteral("connectKey"));
    connect_->setDefault(true);
    connect_->setCursor(Qt::PointingHandCursor);
    connect(connect_, &QPushButton::clicked, this, [this] { connectKey(); });
    column->addWidget(connect_, 0, Qt::AlignLeft);

    // Connected: one row and "Disconnect".
    connected_ = new QWidget;
    auto* row = new QHBoxLayout(connected_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::m);
    auto* apple = new QLabel;
    apple->setPixmap(icons::icon(QString::fromLatin1(icons::checkCircle), color::good).pixmap(22, 22));
    row->addWidget(apple, 0, Qt::AlignTop);
    row->addWidget(
        parts::styled(
            t("App Store Connect bağlı: iOS uygulamaların, inceleme durumu, yorumlar ve indirmeler "
              "gösteriliyor.",
              "App Store Connect connected: iOS apps, review status, reviews and downloads are shown."),
            style::font(type::body), color::good),
        1);
    QPushButton* disconnect = textButton(t("Bağlantıyı kaldır", "Disconnect"));
    disconnect->setObjectName(QStringLiteral("disconnectKey"));
    connect(disconnect, &QPushButton::clicked, this, [this, disconnect] { disconnectKey(disconnect); });
    row->addWidget(disconnect, 0, Qt::AlignTop);

    forms_->addWidget(form_);
    forms_->addWidget(connected_);
    connected_->hide();
    follow(controller_->state());
}

void AppStoreSection::follow(const DashboardState& state) {
    // Only the shown form takes room.
    if (connected_->isVisibleTo(this) == state.hasAppStore && form_->isVisibleTo(this) != state.hasAppStore)
        return;
    connected_->setVisible(state.hasAppStore);
    form_->setVisible(!state.hasAppStore);
    // A connected key is kept in "asc.json" only; the form forgets it.
    if (state.hasAppStore) {
        clearForm();
        undo_->hide();
    }
}

QCoro::Task<> AppStoreSection::disconnectKey(QPointer<QWidget> trigger) {
    QPointer<AppStoreSection> self = this;
    auto asking =
        confirm(this, t("App Store Connect bağlantısı kaldırılsın mı?", "Disconnect App Store Connect?"),
                t("Anahtar dosyası bu bilgisayardan silinir; Apple onu yeniden indirmene izin vermez.",
                  "The key file is deleted from this computer; Apple does not let you download it "
                  "again."),
                t("Bağlantıyı kaldır", "Disconnect"));
    const bool yes = co_await asking;
    if (!yes || !self) co_return;
    auto running = runAction(controller_->disconnectAppStore(), this, trigger);
    const bool done = co_await running;
    if (done && self) undo_->show();
}

QCoro::Task<> AppStoreSection::undoDisconnect(QPointer<QWidget> trigger) {
    QPointer<AppStoreSection> self = this;
    auto undoing = runAction(undoAction(), this, trigger);
    co_await undoing;
    if (self) undo_->hide();
}

QCoro::Task<> AppStoreSection::undoAction() {
    auto undoing = controller_->undoDisconnectAppStore();
    const bool restored = co_await undoing;
    if (!restored) throw NotReady(t("Geri alınacak anahtar yok.", "There is no key to put back."));
}

QString AppStoreSection::error() const {
    return error_->isVisibleTo(this) ? error_->text() : QString();
}

void AppStoreSection::setError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

void AppStoreSection::setBusy(bool busy) {
    busy_ = busy;
    connect_->setEnabled(!busy);
    connect_->setText(busy ? t("Kontrol ediliyor…", "Checking…") : t("Bağla", "Connect"));
}

void AppStoreSection::clearForm() {
    issuer_->clear();
    keyId_->clear();
    vendor_->clear();
    p8_.reset();
    fileName_.clear();
    autoKeyId_.clear();
    pick_->setText(t(".p8 dosyası seç", "Choose .p8 file"));
    setError({});
}

QCoro::Task<> AppStoreSection::pickP8() {
    if (!platform_.fileDialogs) co_return;
    const std::optional<QString> path = platform_.fileDialogs->openFile(
        t(".p8 dosyası seç", "Choose .p8 file"), QStringLiteral("App Store Connect key (*.p8)"));
    if (!path) co_return;
    QPointer<AppStoreSection> self = this;
    QString text, failure;
    try {
        auto reading = readPickedFile(*path, keyFileLimit);
        text = co_await reading;
    } catch (const Failure& e) {
        failure = e.text();
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        setError(failure);
        co_return;
    }
    p8_ = text;
    fileName_ = settings::fileNameOf(*path);
    pick_->setText(fileName_);
    // A Key ID taken from an earlier file's name follows the new file; a typed one stays.
    if (keyId_->text().isEmpty() || keyId_->text() == autoKeyId_) {
        autoKeyId_ = settings::keyIdFromFileName(fileName_).value_or(QString());
        keyId_->setText(autoKeyId_);
    }
    setError({});
}

QCoro::Task<> AppStoreSection::connectKey() {
    if (busy_) co_return;
    auto credentials = settings::credentialsOf({issuer_->text(), keyId_->text(), vendor_->text(), p8_});
    if (auto* message = std::get_if<QString>(&credentials)) {
        setError(*message);
        co_return;
    }
    setBusy(true);
    setError({});
    QPointer<AppStoreSection> self = this;
    std::optional<QString> result;
    try {
        auto connecting = controller_->connectAppStore(std::get<AscCredentials>(std::move(credentials)));
        result = co_await connecting;
    } catch (const std::exception& e) {
        result = failureText(e);
    }
    if (!self) co_return;
    setBusy(false);
    // On success the state says hasAppStore and the connected form shows; else the fields stay.
    setError(result.value_or(QString()));
}

SettingsPage::SettingsPage(Controller* controller, PlatformRegistry platform, Endpoints endpoints,
                           QWidget* parent)
    : QWidget(parent), controller_(controller), platform_(std::move(platform)),
      endpoints_(std::move(endpoints)) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    outer->addWidget(titleBar());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(space::xl, space::s, space::xl, space::xl);
    auto* holder = new QWidget;
    holder->setMaximumWidth(columnMaxWidth);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::l);
    centring->addStretch();
    centring->addWidget(holder, 100);
    centring->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Said once a damaged settings file was kept aside before a change replaced it.
    keptAside_ = parts::styled(QString(), style::font(type::body), color::muted);
    keptAside_->setObjectName(QStringLiteral("settingsKeptAside"));
    keptAside_->setTextFormat(Qt::PlainText);
    keptAside_->hide();
    column->addWidget(keptAside_);
    column->addWidget(languageSection());
    column->addWidget(bucketsSection());
    appStore_ = new AppStoreSection(controller_, platform_, endpoints_);
    column->addWidget(section(QStringLiteral("APP STORE (iOS)"), appStore_));
    column->addWidget(publishingSection());
    column->addWidget(notificationsSection());
    column->addWidget(accountSection());
    column->addWidget(aboutSection());
    column->addStretch();

    connect(controller_, &Controller::stateChanged, this, &SettingsPage::follow);
    follow(controller_->state());
    setFocusPolicy(Qt::StrongFocus);
}

// The title with the back control.
QWidget* SettingsPage::titleBar() {
    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(space::l, space::m, space::l, space::m);
    auto* back = new QPushButton(icons::icon(QString::fromLatin1(icons::chevronLeft), color::text), {});
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setFlat(true);
    back->setAccessibleName(t("Geri", "Back"));
    back->setToolTip(t("Geri", "Back"));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QPushButton::clicked, this, &SettingsPage::closeRequested);
    barRow->addWidget(back);
    QLabel* title =
        parts::styled(t("Ayarlar", "Settings"), style::font(type::heading, QFont::Bold), color::text, false);
    title->setAccessibleName(title->text());
    barRow->addWidget(title);
    barRow->addStretch();
    return bar;
}

QWidget* SettingsPage::languageSection() {
    auto* segments = new QWidget;
    auto* segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(0, 0, 0, 0);
    segRow->setSpacing(0);
    language_ = new QButtonGroup(this);
    language_->setExclusive(true);
    const std::pair<QString, QString> langs[] = {{t("Sistem", "System"), QStringLiteral("system")},
                                                 {QStringLiteral("Türkçe"), QStringLiteral("tr")},
                                                 {QStringLiteral("English"), QStringLiteral("en")}};
    for (const auto& [label, value] : langs) {
        auto* b = new QPushButton(label);
        b->setCheckable(true);
        setChoiceRole(b);
        b->setObjectName(QStringLiteral("language-") + value);
        b->setProperty("value", value);
        b->setAccessibleName(label);
        b->setCursor(Qt::PointingHandCursor);
        language_->addButton(b);
        segRow->addWidget(b);
    }
    segRow->addStretch();
    connect(language_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        const QString value = b->property("value").toString();
        if (value != controller_->state().settings.language.toQString()) run(controller_->setLanguage(value));
    });
    return section(t("DİL", "LANGUAGE"), segments);
}

QWidget* SettingsPage::bucketsSection() {
    buckets_ = new BucketEditor(false);
    connect(buckets_, &BucketEditor::changed, this, [this](const QStringList& list) {
        run(controller_->setBuckets(std::vector<QString>(list.begin(), list.end())));
    });
    connect(buckets_, &BucketEditor::openConsolePage, this,
            [this] { open(BucketEditor::consolePage(endpoints_.playConsole)); });
    return section(t("YÜKLEME RAPORLARI", "INSTALL REPORTS"), buckets_);
}

QWidget* SettingsPage::publishingSection() {
    readConsole_ = new ToggleSwitch;
    readConsole_->setObjectName(QStringLiteral("readConsole"));
    connect(readConsole_, &ToggleSwitch::clicked, this,
            [this](bool on) { run(controller_->setReadConsole(on)); });
    return section(
        t("YAYIN DURUMU", "PUBLISHING STATUS"),
        switchRow(
            readConsole_, t("Sürüm durumunu Play Console'dan oku", "Read release status from Play Console"),
            t("İncelemede / test / taslak ayrımı ve sürüm numaraları için Play'de kısa süreli, salt okunur "
              "bir "
              "düzenleme oturumu açılır (yayındaki uygulamalarda haftada bir). Fastlane gibi bir CI aracıyla "
              "aynı API üzerinden yükleme yapıyorsan kapat: Play aynı anda tek açık düzenlemeye izin verir.",
              "To tell in review / testing / draft apart and show version numbers, a short read-only edit is "
              "opened on Play (weekly for live apps). Turn this off if a CI tool like fastlane uploads "
              "through "
              "the same API: Play allows only one open edit at a time.")));
}

QWidget* SettingsPage::notificationsSection() {
    notifications_ = new ToggleSwitch;
    notifications_->setObjectName(QStringLiteral("notifications"));
    connect(notifications_, &ToggleSwitch::clicked, this,
            [this](bool on) { run(controller_->setNotifications(on)); });
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::s);
    column->addWidget(switchRow(
        notifications_, t("Önemli değişikliklerde bildirim gönder", "Notify me about important changes"),
        t("Yeni yorum, çökme/ANR eşiği aşıldı, uygulama yayına girdi ya da mağazadan kalktı. Veriler "
          "uygulama açıkken 3 saatte bir yenilenir.",
          "New reviews, crash/ANR threshold crossed, an app went live or left the store. Data refreshes "
          "every 3 hours while the app is open.")));
    // Said under the switch when the system has no notification service to post to.
    noNotifications_ = parts::styled(t("Sistem bildirimleri bu bilgisayarda kullanılamıyor.",
                                       "System notifications are not available on this computer."),
                                     style::font(type::small), color::warn);
    noNotifications_->setObjectName(QStringLiteral("notificationsUnavailable"));
    noNotifications_->hide();
    column->addWidget(noNotifications_);
    return section(t("BİLDİRİMLER", "NOTIFICATIONS"), box);
}

QWidget* SettingsPage::accountSection() {
    auto* account = new QWidget;
    auto* accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(space::m);
    accountColumn->addWidget(
        parts::styled(t("Kendi Google Cloud projenin OAuth istemcisiyle giriş yapıldı. Başka bir projeye "
                        "geçmek için istemciyi değiştir; kurulum sihirbazı yeniden açılır.",
                        "Signed in with your own Google Cloud project's OAuth client. To switch "
                        "projects, change the client; the setup wizard opens again."),
                      style::font(type::body), color::muted));
    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(space::m);
    auto* signOut = new QPushButton(t("Çıkış yap", "Sign out"));
    signOut->setObjectName(QStringLiteral("signOut"));
    signOut->setProperty("tone", QStringLiteral("bad"));
    auto* change = new QPushButton(t("İstemciyi değiştir", "Change OAuth client"));
    change->setObjectName(QStringLiteral("changeClient"));
    for (QPushButton* b : {signOut, change}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(b->text());
        accountRow->addWidget(b);
    }
    accountRow->addStretch();
    accountColumn->addLayout(accountRow);
    // Both ask first, then close the page.
    connect(signOut, &QPushButton::clicked, this, [this] {
        confirmThen(
            t("Çıkış yapılsın mı?", "Sign out?"),
            t("Google oturumu bu bilgisayardan silinir; veriler yenilenmez. Kaydedilmiş veriler kalır.",
              "The Google sign-in is removed from this computer and data stops refreshing. Saved data "
              "stays."),
            t("Çıkış yap", "Sign out"), [this] { return controller_->signOut(); });
    });
    connect(change, &QPushButton::clicked, this, [this] {
        confirmThen(
            t("İstemci değiştirilsin mi?", "Use a different client file?"),
            t("İstemci dosyası ve Google oturumu bu bilgisayardan silinir; kurulum rehberi yeniden "
              "açılır.",
              "The client file and the Google sign-in are removed from this computer; the setup guide "
              "opens again."),
            t("İstemciyi değiştir", "Change OAuth client"), [this] { return controller_->resetClient(); });
    });
    return section(t("GOOGLE HESABI", "GOOGLE ACCOUNT"), account);
}

QWidget* SettingsPage::aboutSection() {
    auto* about = new QWidget;
    auto* aboutRow = new QHBoxLayout(about);
    aboutRow->setContentsMargins(0, 0, 0, 0);
    aboutRow->setSpacing(space::s);
    const std::pair<QString, QString> links[] = {{t("Web sitesi", "Website"), QString()},
                                                 {t("Gizlilik", "Privacy"), QStringLiteral("privacy/")},
                                                 {t("Kullanım şartları", "Terms"), QStringLiteral("terms/")}};
    for (const auto& [label, path] : links) {
        auto* chip = new QPushButton(icons::icon(QString::fromLatin1(icons::openInNew), color::muted), label);
        chip->setAccessibleName(label);
        chip->setObjectName(QStringLiteral("about-") +
                            (path.isEmpty() ? QStringLiteral("website") : path.chopped(1)));
        chip->setCursor(Qt::PointingHandCursor);
        const QString url = endpoints_.website + path;
        connect(chip, &QPushButton::clicked, this, [this, url] { open(url); });
        aboutRow->addWidget(chip);
    }
    aboutRow->addStretch();
    return section(t("HAKKINDA", "ABOUT"), about);
}

QWidget* SettingsPage::section(const QString& title, QWidget* child) {
    auto* panel = new Panel(child, title);
    panel->setAccessibleName(title);
    return panel;
}

void SettingsPage::follow(const DashboardState& state) {
    const QString lang = state.settings.language.toQString();
    for (QAbstractButton* b : language_->buttons())
        b->setChecked(b->property("value").toString() == lang ||
                      (lang.isEmpty() && b->property("value").toString() == QLatin1String("system")));
    parts::tabToChecked(language_);
    QStringList buckets;
    for (const auto& b : state.settings.buckets)
        buckets << b.toQString();
    if (buckets != buckets_->buckets()) buckets_->setBuckets(buckets);
    appStore_->follow(state);
    readConsole_->setChecked(state.settings.readConsole);
    notifications_->setChecked(state.settings.notifications);
    noNotifications_->setVisible(!state.notificationsAvailable);
    if (state.settingsKeptAside)
        keptAside_->setText(t("Ayarlar dosyası bozuktu; bir kopyası %1 adıyla saklandı.",
                              "The settings file was damaged; a copy was kept as %1.")
                                .arg(*state.settingsKeptAside));
    keptAside_->setVisible(state.settingsKeptAside.has_value());
}

void SettingsPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsPage::open(const QString& url) {
    if (platform_.urlOpener) platform_.urlOpener->open(url);
}

QCoro::Task<> SettingsPage::confirmThen(QString title, QString text, QString label,
                                        std::function<QCoro::Task<>()> action) {
    QPointer<SettingsPage> self = this;
    auto asking = confirm(this, title, text, label);
    const bool yes = co_await asking;
    if (!yes || !self) co_return;
    Q_EMIT closeRequested();
    auto running = run(action());
    co_await running;
}

QCoro::Task<> SettingsPage::run(QCoro::Task<> action) {
    // The stored value stays and the page keeps showing it; the toast says why the change did
    // not take.
    auto running = runAction(std::move(action), this);
    co_await running;
}

} // namespace veyra
