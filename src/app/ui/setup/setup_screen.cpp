#include "ui/setup/setup_screen.h"

#include "data/store/picked_file.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/components/accessible.h"
#include "ui/components/error_box.h"
#include "ui/components/page_parts.h"
#include "ui/components/panel.h"
#include "ui/components/run_action.h"
#include "ui/setup/setup_parts.h"
#include "ui/style/icons.h"
#include "ui/style/logo.h"
#include "ui/style/motion.h"
#include "ui/style/tokens.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veyra {

using namespace veyra::style;
using setup::Click;

namespace {

constexpr int railWidth = 260;
constexpr int pageMaxWidth = 720;

// The product's mark: a rounded square with a V drawn as a rising line.
class LogoMark : public QWidget {
public:
    explicit LogoMark(int size) {
        setFixedSize(size, size);
        setAccessible(this, QAccessible::Graphic, QStringLiteral("Veyra"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintLogo(p, QRectF(rect()));
    }
};

// A card of the API checklist: tinted green with a green border once ticked.
class ApiCard : public QWidget {
public:
    explicit ApiCard(bool ticked) : ticked_(ticked) {}
    void setTicked(bool on) {
        ticked_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ticked_ ? color::good : color::border, 1));
        p.setBrush(ticked_ ? color::alpha(color::good, 0.10) : color::panel);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::card, radius::card);
    }

private:
    bool ticked_;
};

QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = space::l) {
    return parts::column(widgets, spacing);
}

QWidget* row(std::initializer_list<QWidget*> widgets) {
    return parts::row(widgets, space::m);
}

} // namespace

SetupScreen::SetupScreen(Controller* controller, PlatformRegistry platform, Endpoints endpoints,
                         std::shared_ptr<SetupMemory> memory, QWidget* parent)
    : QWidget(parent), controller_(controller), platform_(std::move(platform)),
      endpoints_(std::move(endpoints)),
      memory_(memory ? std::move(memory) : std::make_shared<SetupMemory>()) {
    setObjectName(QStringLiteral("setupScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildRail());

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(space::xl, space::xl * 2, space::xl, space::xl);
    auto* holder = new QWidget;
    holder->setMaximumWidth(pageMaxWidth);
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(space::l);
    error_ = new ErrorBox;
    error_->setObjectName(QStringLiteral("setupError"));
    error_->hide();
    column_->addWidget(error_);
    column_->addStretch();
    centring->addStretch();
    centring->addWidget(holder, 100);
    centring->addStretch();
    scroll_->setWidget(body);
    right->addWidget(scroll_, 1);

    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("setupFooter"));
    auto* bar = new QHBoxLayout(footer_);
    bar->setContentsMargins(space::xl, space::m, space::xl, space::m);
    back_ =
        new QPushButton(icons::icon(QString::fromLatin1(icons::chevronLeft), color::text), t("Geri", "Back"));
    back_->setFlat(true);
    back_->setObjectName(QStringLiteral("setupBack"));
    position_ = parts::styled({}, style::font(type::body), color::muted, false);
    position_->setObjectName(QStringLiteral("setupPosition"));
    forward_ = new QPushButton;
    forward_->setObjectName(QStringLiteral("setupForward"));
    forward_->setDefault(true);
    forward_->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    forward_->setIcon(icons::icon(QString::fromLatin1(icons::chevronRight), color::background));
    bar->addWidget(back_);
    bar->addStretch();
    bar->addWidget(position_);
    bar->addSpacing(space::l);
    bar->addWidget(forward_);
    connect(back_, &QPushButton::clicked, this, [this] { go(memory_->index - 1); });
    connect(forward_, &QPushButton::clicked, this, [this] { go(memory_->index + 1); });
    // A thin top border above the footer.
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, color::border);
    rule->setPalette(rulePalette);
    auto* footerBox = new QWidget;
    auto* footerColumn = new QVBoxLayout(footerBox);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(rule);
    footerColumn->addWidget(footer_);
    right->addWidget(footerBox);
    footer_ = footerBox;
    outer->addLayout(right, 1);

    connect(controller_, &Controller::stateChanged, this, &SetupScreen::follow);
    follow(controller_->state());
}

QWidget* SetupScreen::buildRail() {
    auto* rail = new QWidget;
    rail->setObjectName(QStringLiteral("setupRail"));
    rail->setFixedWidth(railWidth);
    rail->setAutoFillBackground(true);
    QPalette p = rail->palette();
    p.setColor(QPalette::Window, color::panel);
    rail->setPalette(p);
    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(space::l, space::xl, space::l, space::l);
    layout->setSpacing(space::xs);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(space::m);
    brand->addWidget(new LogoMark(32));
    brand->addWidget(
        parts::styled(QStringLiteral("Veyra"), style::font(type::title, QFont::Black), color::text, false));
    brand->addStretch();
    layout->addLayout(brand);
    layout->addSpacing(space::xs);
    layout->addWidget(parts::styled(t("Kurulum · yaklaşık 5 dakika", "Setup · about 5 minutes"),
                                    style::font(type::small), color::muted));
    layout->addSpacing(space::xl);
    for (int i = 0; i < setup::stepCount; ++i) {
        auto* item = new setup::RailItem(i);
        item->setObjectName(QStringLiteral("railStep%1").arg(i));
        connect(item, &QAbstractButton::clicked, this, [this, i] {
            if (setup::railClickable(phase_, i)) go(i);
        });
        railItems_.push_back(item);
        layout->addWidget(item);
    }
    layout->addStretch();
    progress_ = new setup::ProgressLine;
    layout->addWidget(progress_);
    layout->addSpacing(space::l);

    // Only the two languages here; "system" is chosen in the settings.
    auto* langs = new QHBoxLayout;
    langs->setSpacing(space::s);
    auto* translate = new QLabel;
    translate->setPixmap(icons::icon(QString::fromLatin1(icons::translate), color::muted).pixmap(18, 18));
    langs->addWidget(translate);
    const bool turkish = L10n::isTr();
    for (const auto& [label, value] : {std::pair{QStringLiteral("Türkçe"), QStringLiteral("tr")},
                                       std::pair{QStringLiteral("English"), QStringLiteral("en")}}) {
        auto* chip = new QPushButton(label);
        chip->setCheckable(true);
        chip->setChecked((value == QStringLiteral("tr")) == turkish);
        chip->setObjectName(QStringLiteral("lang-") + value);
        chip->setAccessibleName(label);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, chip, value] {
            chip->setChecked((value == QStringLiteral("tr")) == L10n::isTr()); // the state decides
            run(controller_->setLanguage(value));
        });
        langs->addWidget(chip);
    }
    langs->addStretch();
    layout->addLayout(langs);
    return rail;
}

void SetupScreen::follow(const DashboardState& state) {
    phase_ = state.phase;
    if (state.message) {
        error_->setData(*state.message);
        error_->show();
    } else {
        error_->hide();
    }
    const int step = setup::shownStep(phase_, memory_->index);
    if (step != shown_)
        showStep(step, shown_ >= 0);
    else if (signInButton_) {
        const bool busy = phase_ == Phase::signingIn;
        // The sign-in page shows its busy form while the browser runs.
        if (signInButton_->isEnabled() == busy) showStep(step, false);
    }
    updateRail();
    updateFooter();
}

void SetupScreen::go(int index) {
    memory_->index = setup::clampIndex(index);
    const int step = setup::shownStep(phase_, memory_->index);
    if (step != shown_) showStep(step, true);
    updateRail();
    updateFooter();
}

void SetupScreen::showStep(int step, bool animate) {
    if (page_) {
        // Out of the tree at once (the click that led here may still be running in it).
        column_->removeWidget(page_);
        page_->hide();
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    signInButton_ = nullptr;
    shown_ = step;
    QWidget* next = page(step);
    next->setObjectName(QStringLiteral("setupPage%1").arg(step));
    page_ = next;
    column_->insertWidget(0, next);
    scroll_->ensureVisible(0, 0);
    if (!animate || !motion::enabled()) return;
    // Fade in while sliding from 3 % of the width to the right.
    auto* effect = new QGraphicsOpacityEffect(next);
    effect->setOpacity(0);
    next->setGraphicsEffect(effect);
    QPointer<QWidget> target = next;
    style::animate(next, "setupPage", motion::pageMs, QEasingCurve::OutCubic, [target, effect](qreal v) {
        if (!target) return;
        effect->setOpacity(v);
        target->setContentsMargins(int((1 - v) * target->width() * 0.03), 0, 0, 0);
        if (v >= 1) target->setGraphicsEffect(nullptr);
    });
}

void SetupScreen::updateRail() {
    for (int i = 0; i < int(railItems_.size()); ++i)
        railItems_[size_t(i)]->setState(setup::marker(i, shown_), setup::railClickable(phase_, i));
    progress_->setValue(setup::progress(shown_));
}

void SetupScreen::updateFooter() {
    const auto f = setup::footer(phase_, memory_->index);
    footer_->setVisible(bool(f));
    if (!f) return;
    back_->setVisible(f->back);
    position_->setText(f->position);
    forward_->setVisible(bool(f->forward));
    if (f->forward) {
        forward_->setText(*f->forward);
        forward_->setAccessibleName(*f->forward);
    }
}

void SetupScreen::open(const QString& url) {
    if (platform_.urlOpener) platform_.urlOpener->open(url);
}

QWidget* SetupScreen::page(int step) {
    switch (step) {
    case 0:
        return welcome();
    case 1:
        return createProject();
    case 2:
        return enableApis();
    case 3:
        return consentScreen();
    case 4:
        return clientFile();
    default:
        return signIn();
    }
}

QWidget* SetupScreen::welcome() {
    auto* logo = new LogoMark(72);
    return column({
        logo,
        setup::header(
            t("Google Play ve AdMob, tek ekranda", "Google Play and AdMob, on one screen"),
            t("Gelir, yüklemeler, çökmeler, yorumlar ve yayın durumu: tüm uygulamaların için. Başlamadan "
              "önce kendi Google hesabına küçük, ücretsiz bir bağlantı kuracağız.",
              "Revenue, installs, crashes, reviews and publishing status for all of your apps. First we'll "
              "set up a small, free connection to your own Google account.")),
        setup::point(
            QString::fromLatin1(icons::lock), t("Verilerin sende kalır", "Your data stays with you"),
            t("Veyra'nın sunucusu yok. Google'a doğrudan bu bilgisayardan, kendi Google Cloud projen "
              "üzerinden bağlanırsın.",
              "Veyra has no server. This computer talks to Google directly, through your own Google Cloud "
              "project.")),
        setup::point(QString::fromLatin1(icons::payments), t("Ücretsiz", "Free"),
                     t("Kullanılan Google API'leri ücretsizdir; faturalandırma gerekmez.",
                       "The Google APIs used are free; no billing required.")),
        setup::point(
            QString::fromLatin1(icons::timer), t("Yaklaşık 5 dakika, bir kez", "About 5 minutes, once"),
            t("Her adımda ilgili Google sayfasını açan bir düğme ve nereye tıklayacağın var.",
              "Each step has a button that opens the right Google page and tells you where to click.")),
        parts::styled(t("İhtiyacın olan: Play Console ve AdMob'a erişimi olan Google hesabı.",
                        "You need: the Google account that has access to Play Console and AdMob."),
                      style::font(type::small), color::muted),
    });
}

QWidget* SetupScreen::createProject() {
    return column({
        setup::header(
            t("Google Cloud projesi oluştur", "Create a Google Cloud project"),
            t("Bağlantı, kendi Google Cloud projende duracak. Zaten bir projen varsa onu da kullanabilirsin.",
              "The connection lives in your own Google Cloud project. You can also reuse a project you "
              "already have.")),
        setup::clicks({
            {t("Aşağıdaki düğmeyle sayfayı aç (Play Console'daki Google hesabınla).",
               "Open the page with the button below (signed in with your Play Console Google account).")},
            {t("‹Proje adı› alanına yaz:", "Type into ‹Project name›:"),
             setup::copyValue(QStringLiteral("Project name"), QStringLiteral("Veyra"))},
            {t("‹Oluştur›a bas ve birkaç saniye bekle.", "Press ‹Create› and wait a few seconds.")},
        }),
        row({setup::openButton(
            t("Proje oluşturma sayfasını aç", "Open \"New project\""),
            [this] { open(setup::consoleUrl(endpoints_, QStringLiteral("/projectcreate"))); })}),
        setup::note(
            t("Faturalandırma hesabı sorarsa ve \"faturalandırma yok\" seçeneği varsa onu seç. Seçmek "
              "zorundaysan sorun değil: kullanılan API'ler ücretsizdir.",
              "If it asks for a billing account and offers \"no billing account\", pick that. If one is "
              "required that's fine too: the APIs used are free."),
            false),
        setup::note(
            t("Sonraki adımlardaki bağlantılar, Google Cloud'da en son seçili projeye gider. Sayfanın "
              "üstünde \"Veyra\" seçili olsun.",
              "Links in the next steps open the project last selected in Google Cloud. Make sure \"Veyra\" "
              "is selected at the top of the page."),
            true),
    });
}

QWidget* SetupScreen::enableApis() {
    auto* cards = new QWidget;
    auto* list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(space::s);
    const auto apis = setup::apis();
    for (int i = 0; i < int(apis.size()); ++i) {
        const setup::Api& api = apis[size_t(i)];
        auto* card = new ApiCard(memory_->ticked.count(i) > 0);
        card->setObjectName(QStringLiteral("api%1").arg(i));
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(space::l, space::m, space::l, space::m);
        line->setSpacing(space::m);
        auto* icon = new QLabel;
        icon->setPixmap(icons::icon(api.icon, color::text).pixmap(22, 22));
        line->addWidget(icon);
        auto* text = new QVBoxLayout;
        text->setSpacing(space::xxs);
        text->addWidget(parts::styled(api.name, style::font(type::body, QFont::DemiBold), color::text));
        text->addWidget(parts::styled(api.purpose, style::font(type::small), color::muted));
        line->addLayout(text, 1);
        const QString url = setup::consoleUrl(endpoints_, QStringLiteral("/apis/library/") + api.service);
        QPushButton* openIt = setup::openButton(
            t("Aç", "Open"), [this, url] { open(url); }, false);
        openIt->setAccessibleName(t("Aç", "Open") + QStringLiteral(" ") + api.name);
        line->addWidget(openIt);
        auto* tick = new QCheckBox;
        tick->setChecked(memory_->ticked.count(i) > 0);
        tick->setAccessibleName(api.name);
        tick->setCursor(Qt::PointingHandCursor);
        connect(tick, &QCheckBox::toggled, this, [this, i, card](bool on) {
            if (on)
                memory_->ticked.insert(i);
            else
                memory_->ticked.erase(i);
            card->setTicked(on);
        });
        line->addWidget(tick);
        list->addWidget(card);
    }
    return column({
        setup::header(
            t("4 API'yi etkinleştir", "Enable 4 APIs"),
            setup::unmarked(t("Her birinde açılan sayfada mavi ‹Etkinleştir› düğmesine bas, sonra buradan "
                              "işaretle.",
                              "On each page press the blue ‹Enable› button, then tick it here."))),
        cards,
        setup::note(t("Düğme \"Yönet\" yazıyorsa API zaten açık; işaretleyip geç.",
                      "If the button says \"Manage\", the API is already on; just tick it."),
                    false),
    });
}

QWidget* SetupScreen::consentScreen() {
    QPushButton* audience = setup::openButton(
        t("Kitle sayfası", "Audience page"),
        [this] { open(setup::consoleUrl(endpoints_, QStringLiteral("/auth/audience"))); }, false);
    return column({
        setup::header(
            t("Giriş onay ekranını ayarla", "Set up the consent screen"),
            t("Google, giriş yaparken hangi uygulamaya izin verdiğini bu ekranla gösterir. Uygulama sensin; "
              "yalnızca sen kullanacaksın.",
              "Google shows this screen when you sign in. The app is yours and only you will use it.")),
        setup::clicks({
            {t("Sayfayı aç ve ‹Başlayın›a bas.", "Open the page and press ‹Get started›.")},
            {t("‹Uygulama adı›na yaz, ‹Kullanıcı desteği e-postası›nda kendi e-postanı seç:",
               "Type the ‹App name› and pick your own address as ‹User support email›:"),
             setup::copyValue(QStringLiteral("App name"), QStringLiteral("Veyra"))},
            {t("‹Kitle›: ‹Harici› seç.", "‹Audience›: choose ‹External›.")},
            {t("‹İletişim bilgileri›ne e-postanı yaz, politikayı kabul et, ‹Oluştur›.",
               "Enter your email under ‹Contact information›, accept the policy, ‹Create›.")},
            {t("Soldan ‹Kitle› sayfasına geç ve ‹Uygulamayı yayınla› → ‹Onayla›.",
               "Go to ‹Audience› on the left and press ‹Publish app› → ‹Confirm›.")},
        }),
        row({setup::openButton(
                 t("Onay ekranını aç", "Open consent screen"),
                 [this] { open(setup::consoleUrl(endpoints_, QStringLiteral("/auth/overview"))); }),
             audience}),
        setup::note(
            t("Son adımı atlama: uygulama \"Test\" modunda kalırsa Google girişi her 7 günde bir düşer. "
              "Yayınlamak için Google doğrulaması gerekmez; kendi kullanımın için uyarıyı bir kez geçmen "
              "yeter.",
              "Don't skip the last step: in \"Testing\" mode Google signs you out every 7 days. Publishing "
              "needs no Google review for your own use; you just click past a warning once."),
            true),
    });
}

QWidget* SetupScreen::clientFile() {
    auto* choose = new QPushButton(icons::icon(QStringLiteral("description"), color::background),
                                   t("JSON dosyasını seç", "Choose the JSON file"));
    choose->setObjectName(QStringLiteral("chooseClientFile"));
    choose->setProperty("tone", QStringLiteral("good"));
    choose->setDefault(true);
    choose->setCursor(Qt::PointingHandCursor);
    connect(choose, &QPushButton::clicked, this, [this] { pickClientJson(); });
    return column({
        setup::header(
            t("İstemci dosyasını oluştur", "Create the client file"),
            t("Bu dosya, Veyra'nın senin projen adına giriş yapmasını sağlar. Yalnızca bu bilgisayarda "
              "saklanır.",
              "This file lets Veyra sign in through your project. It is stored only on this computer.")),
        setup::clicks({
            {t("Sayfayı aç.", "Open the page.")},
            {t("‹Uygulama türü›: ‹Masaüstü uygulaması› seç, ‹Oluştur›a bas.",
               "‹Application type›: choose ‹Desktop app›, press ‹Create›.")},
            {t("Açılan pencerede ‹JSON'u indir›e bas.", "In the dialog press ‹Download JSON›.")},
            {t("Aşağıdaki düğmeyle indirdiğin dosyayı seç (genelde İndirilenler: client_secret_….json).",
               "Pick the downloaded file with the button below (usually in Downloads: "
               "client_secret_….json).")},
        }),
        row({setup::openButton(
                 t("İstemci oluşturma sayfasını aç", "Open \"Create client\""),
                 [this] { open(setup::consoleUrl(endpoints_, QStringLiteral("/auth/clients/create"))); }),
             choose}),
        setup::note(t("\"Web uygulaması\" türünde istemci çalışmaz; türün \"Masaüstü uygulaması\" olduğundan "
                      "emin ol.",
                      "A \"Web application\" client won't work; make sure the type is \"Desktop app\"."),
                    true),
    });
}

QWidget* SetupScreen::signIn() {
    const bool busy = phase_ == Phase::signingIn;
    signInButton_ = new QPushButton;
    signInButton_->setObjectName(QStringLiteral("signIn"));
    signInButton_->setDefault(true);
    signInButton_->setMinimumHeight(48);
    signInButton_->setFont(style::font(type::heading, QFont::DemiBold));
    signInButton_->setEnabled(!busy);
    signInButton_->setCursor(Qt::PointingHandCursor);
    QWidget* main = signInButton_;
    if (busy) {
        signInButton_->setText(t("Tarayıcıda onay bekleniyor…", "Waiting for the browser…"));
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 4);
        spinner->setAccessibleName(t("Bekleniyor", "Waiting"));
        main = column({signInButton_, spinner}, space::s);
    } else {
        signInButton_->setIcon(icons::icon(QStringLiteral("login"), color::background));
        signInButton_->setText(t("Google ile giriş yap", "Sign in with Google"));
    }
    signInButton_->setAccessibleName(signInButton_->text());
    // Not disabled by the run: the busy state rebuilds the step with a disabled button.
    connect(signInButton_, &QPushButton::clicked, this, [this] { run(controller_->signIn()); });
    auto* other = new QPushButton(t("Başka bir istemci dosyası seç", "Use a different client file"));
    other->setObjectName(QStringLiteral("resetClient"));
    other->setFlat(true);
    other->setProperty("tone", QStringLiteral("muted"));
    other->setCursor(Qt::PointingHandCursor);
    connect(other, &QPushButton::clicked, this, [this, other] { run(controller_->resetClient(), other); });
    return column({
        setup::header(
            t("Son adım: giriş yap", "Last step: sign in"),
            t("Tarayıcı açılacak. Play Console ve AdMob'a erişimi olan hesabı seç ve izinleri onayla.",
              "Your browser will open. Pick the account with Play Console and AdMob access and approve the "
              "permissions.")),
        setup::clicks({
            {t("\"Google bu uygulamayı doğrulamadı\" görürsen: ‹Gelişmiş› → ‹Veyra'ya git›. Uygulama senin "
               "kendi "
               "projen olduğu için bu normal.",
               "If you see \"Google hasn't verified this app\": ‹Advanced› → ‹Go to Veyra›. It's your own "
               "project, so "
               "this is expected.")},
            {t("Tüm izin kutularını işaretle ve ‹Devam›a bas.",
               "Tick all permission boxes and press ‹Continue›.")},
            {t("\"Giriş tamam\" yazınca bu pencereye dön; veriler gelmeye başlar.",
               "When it says \"Signed in\", come back here; data starts loading.")},
        }),
        main,
        row({other}),
    });
}

QCoro::Task<> SetupScreen::run(QCoro::Task<> action, QPointer<QWidget> trigger) {
    // The controller turns expected failures into its message; anything else shows here.
    auto running = runAction(std::move(action), this, trigger, [this](const QString& text) {
        error_->setData(text);
        error_->show();
    });
    co_await running;
}

QCoro::Task<> SetupScreen::pickClientJson() {
    if (!platform_.fileDialogs) co_return;
    const std::optional<QString> path = platform_.fileDialogs->openFile(
        t("İstemci dosyasını seç", "Choose the client file"), QStringLiteral("JSON (*.json)"));
    if (!path) co_return;
    QPointer<SetupScreen> self = this;
    QString text;
    QString failure;
    try {
        auto reading = readPickedFile(*path, clientFileLimit);
        text = co_await reading;
    } catch (const Failure& e) {
        failure = e.text();
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        error_->setData(failure);
        error_->show();
        co_return;
    }
    auto importing = run(controller_->importClient(text));
    co_await importing;
}

} // namespace veyra
