#include "ui/interim_dashboard.h"

#include "data/model/counts.h"
#include "data/refresh/alerts.h"
#include "data/refresh/status_labels.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/page_parts.h"
#include "ui/theme.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

namespace veyra {

namespace {

constexpr int weekDays = 7;

QDate dateOf(const DateTime& d) {
    const DateFields f = d.toLocal().fields();
    return {f.year, f.month, f.day};
}

// The first day of the week that ends with the latest of `days`; invalid when there is none.
template <class T> QDate weekStart(const List<T>& days) {
    QDate latest;
    for (const T& d : days) {
        const QDate date = dateOf(d.day);
        if (!latest.isValid() || date > latest) latest = date;
    }
    return latest.isValid() ? latest.addDays(1 - weekDays) : QDate();
}

struct WeekFigures {
    std::int64_t installs = 0;
    std::optional<double> crashRate;
    std::optional<double> anrRate;
};

// The rate of the week weighted by each day's users (1 when unknown); absent without weight.
template <class Pick> std::optional<double> weekRate(const AppData& app, QDate from, Pick pick) {
    double weighted = 0, weights = 0;
    for (const VitalsDay& d : app.vitals) {
        if (dateOf(d.day) < from) continue;
        const std::optional<double> rate = pick(d);
        if (!rate) continue;
        const double weight = d.users ? double(*d.users) : 1.0;
        weighted += *rate * weight;
        weights += weight;
    }
    if (weights == 0) return std::nullopt;
    return weighted / weights;
}

WeekFigures weekFigures(const AppData& app) {
    WeekFigures f;
    const QDate installsFrom = weekStart(app.installs);
    for (const InstallDay& d : app.installs)
        if (dateOf(d.day) >= installsFrom) f.installs = addCounts(f.installs, d.installs);
    const QDate vitalsFrom = weekStart(app.vitals);
    f.crashRate = weekRate(
        app, vitalsFrom, [](const VitalsDay& d) { return d.userCrashRate ? d.userCrashRate : d.crashRate; });
    f.anrRate = weekRate(app, vitalsFrom,
                         [](const VitalsDay& d) { return d.userAnrRate ? d.userAnrRate : d.anrRate; });
    return f;
}

double weekEarnings(const Snapshot& s) {
    const QDate from = weekStart(s.revenue);
    double sum = 0;
    for (const RevenueDay& d : s.revenue)
        if (dateOf(d.day) >= from) sum += d.earnings;
    return sum;
}

// An override never hides a live app.
AppStatus shownStatus(const AppData& app, const Settings& settings) {
    if (app.status == AppStatus::live) return AppStatus::live;
    const AppStatus* marked = settings.overrides.find(app.app.id.view());
    return marked ? *marked : app.status;
}

QLocale locale() {
    return QLocale(L10n::locale());
}

QString percent(std::optional<double> rate) {
    if (!rate) return QStringLiteral("—");
    const QString digits = QString::number(*rate * 100, 'f', 2);
    return t(QStringLiteral("%") + digits, digits + QStringLiteral("%"));
}

QString money(const QString& currency, double amount) {
    QString symbol = currency + QLatin1Char(' ');
    if (currency == QLatin1String("USD"))
        symbol = QStringLiteral("$");
    else if (currency == QLatin1String("EUR"))
        symbol = QStringLiteral("€");
    else if (currency == QLatin1String("TRY"))
        symbol = QStringLiteral("₺");
    else if (currency == QLatin1String("GBP"))
        symbol = QStringLiteral("£");
    return locale().toCurrencyString(amount, symbol, 2);
}

// A read-only cell that sorts by its key: numbers by value, texts in the locale's order.
class Cell final : public QTableWidgetItem {
public:
    Cell(const QString& text, const QVariant& key) : QTableWidgetItem(text) {
        setData(Qt::UserRole, key);
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (key.typeId() != QMetaType::QString) setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(Qt::UserRole), b = other.data(Qt::UserRole);
        if (a.typeId() == QMetaType::QString)
            return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
        return a.toDouble() < b.toDouble();
    }
};

Cell* rateCell(std::optional<double> rate, double threshold) {
    auto* cell = new Cell(percent(rate), rate.value_or(-1.0));
    // At the threshold Play already counts the app as behaving badly.
    if (rate && *rate >= threshold) cell->setForeground(theme::red);
    return cell;
}

QLabel* small(QLabel* label) {
    label->setWordWrap(false);
    QFont f = label->font();
    f.setPixelSize(theme::fontSize - 1);
    label->setFont(f);
    return label;
}

QLabel* strong(QLabel* label) {
    label->setWordWrap(false);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

} // namespace

InterimDashboard::InterimDashboard(Controller* cubit, QWidget* parent) : QWidget(parent), cubit_(cubit) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#topBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(theme::panel.name(), theme::border.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(theme::spacing * 2, theme::spacing, theme::spacing * 2, theme::spacing);
    row->setSpacing(theme::spacing * 2);
    auto* name = parts::label(QStringLiteral("Veyra"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(theme::fontSize + 5);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    name->setWordWrap(false);
    row->addWidget(name);
    refresh_ = new QPushButton(t("Yenile", "Refresh"));
    refresh_->setObjectName(QStringLiteral("refresh"));
    row->addWidget(refresh_);
    busy_ = parts::busyBar(72);
    busy_->setObjectName(QStringLiteral("refreshing"));
    row->addWidget(busy_);
    auto* fetchedBox = new QVBoxLayout;
    fetchedBox->setSpacing(2);
    fetchedBox->addWidget(small(parts::muted(t("Son güncelleme", "Last updated"))));
    fetched_ = strong(parts::label(QStringLiteral("—")));
    fetched_->setObjectName(QStringLiteral("lastFetch"));
    fetchedBox->addWidget(fetched_);
    row->addLayout(fetchedBox);
    auto* earningsBox = new QVBoxLayout;
    earningsBox->setSpacing(2);
    earningsBox->addWidget(small(parts::muted(t("AdMob geliri, son 7 gün", "AdMob earnings, last 7 days"))));
    earnings_ = strong(parts::label(QStringLiteral("—")));
    earnings_->setObjectName(QStringLiteral("earnings"));
    QPalette green = earnings_->palette();
    green.setColor(QPalette::WindowText, theme::green);
    earnings_->setPalette(green);
    earningsBox->addWidget(earnings_);
    row->addLayout(earningsBox);
    row->addStretch();
    // Shown when the cached data is on screen but the sign-in could not be restored:
    // refreshing needs a new sign-in then.
    signedOut_ = parts::label(QString());
    signedOut_->setObjectName(QStringLiteral("signedOut"));
    QPalette red = signedOut_->palette();
    red.setColor(QPalette::WindowText, theme::red);
    signedOut_->setPalette(red);
    signedOut_->setMaximumWidth(420);
    row->addWidget(signedOut_);
    signInAgain_ = parts::linkButton(t("Yeniden giriş yap", "Sign in again"));
    signInAgain_->setObjectName(QStringLiteral("signInAgain"));
    row->addWidget(signInAgain_);
    failed_ = parts::linkButton(QString());
    failed_->setObjectName(QStringLiteral("failedSources"));
    failed_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; "
                                          "border-radius: %2px; color: %1; padding: 4px 10px; }")
                               .arg(theme::amber.name())
                               .arg(theme::radius));
    failed_->setToolTip(t("Ayrıntıları göster", "Show details"));
    row->addWidget(failed_);
    layout->addWidget(bar);

    // The failed sources, opened from the top bar.
    auto* errorsArea = new QScrollArea;
    errorsArea->setObjectName(QStringLiteral("errorList"));
    errorsArea->setWidgetResizable(true);
    errorsArea->setMaximumHeight(180);
    errorsArea->setFrameShape(QFrame::NoFrame);
    errorsArea->setStyleSheet(
        QStringLiteral("QScrollArea#errorList { background: %1; border-bottom: 1px solid %2; }"
                       "QWidget#errorContent { background: %1; }")
            .arg(theme::panel.name(), theme::border.name()));
    auto* errorsContent = new QWidget;
    errorsContent->setObjectName(QStringLiteral("errorContent"));
    errorList_ = new QVBoxLayout(errorsContent);
    errorList_->setContentsMargins(theme::spacing * 2, theme::spacing, theme::spacing * 2, theme::spacing);
    errorsArea->setWidget(errorsContent);
    errorsArea->hide();
    errors_ = errorsArea;
    layout->addWidget(errors_);

    // Body: the table, or a note while there is nothing to show.
    body_ = new QStackedWidget;
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("noData"));
    QVBoxLayout* column = parts::centredColumn(empty, 520);
    column->addStretch();
    emptyBusy_ = parts::busyBar(160);
    column->addWidget(emptyBusy_, 0, Qt::AlignHCenter);
    emptyTitle_ = parts::title(QString());
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    column->addWidget(emptyTitle_);
    emptyNote_ = parts::muted(QString());
    emptyNote_->setAlignment(Qt::AlignHCenter);
    column->addWidget(emptyNote_);
    emptyMessage_ = parts::errorLabel();
    emptyMessage_->setAlignment(Qt::AlignHCenter);
    column->addWidget(emptyMessage_);
    column->addStretch();
    body_->addWidget(empty);

    table_ = new QTableWidget(0, columnCount);
    table_->setObjectName(QStringLiteral("apps"));
    table_->setHorizontalHeaderLabels({t("Uygulama", "App"), t("Platform", "Platform"), t("Durum", "Status"),
                                       t("Yükleme (7 gün)", "Installs (7 days)"),
                                       t("Çökme oranı (7 gün)", "Crash rate (7 days)"),
                                       t("ANR oranı (7 gün)", "ANR rate (7 days)"), t("Yorum", "Reviews")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(theme::fontSize * 2 + theme::spacing / 2);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(title, QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    for (int c : {installs, crashRate, anrRate, reviews})
        table_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setSortingEnabled(true);
    table_->sortByColumn(title, Qt::AscendingOrder);
    auto* tableBox = new QWidget;
    auto* tableLayout = new QVBoxLayout(tableBox);
    tableLayout->setContentsMargins(theme::spacing * 2, theme::spacing * 2, theme::spacing * 2,
                                    theme::spacing * 2);
    tableLayout->addWidget(table_);
    body_->addWidget(tableBox);
    layout->addWidget(body_, 1);

    connect(refresh_, &QPushButton::clicked, this, [this] { cubit_->refresh(); });
    connect(signInAgain_, &QPushButton::clicked, this, [this] { cubit_->signIn(); });
    connect(failed_, &QPushButton::clicked, this, [this] { errors_->setVisible(!errors_->isVisible()); });
    connect(cubit_, &Controller::stateChanged, this, &InterimDashboard::follow);
    follow(cubit_->state());
}

void InterimDashboard::follow(const DashboardState& state) {
    const bool signedIn = cubit_->hasClient();
    refresh_->setEnabled(!state.refreshing && signedIn);
    busy_->setVisible(state.refreshing);
    signedOut_->setVisible(!signedIn);
    signInAgain_->setVisible(!signedIn);
    signedOut_->setText(state.message ? *state.message : t("Oturum açık değil.", "Not signed in."));

    const Snapshot* s = state.snapshot.get();
    if (!s) {
        fetched_->setText(QStringLiteral("—"));
        earnings_->setText(QStringLiteral("—"));
        failed_->hide();
        errors_->hide();
        emptyBusy_->setVisible(state.refreshing);
        emptyTitle_->setText(t("Henüz veri yok", "No data yet"));
        emptyNote_->setText(
            state.refreshing
                ? t("Veriler ilk kez çekiliyor…", "Fetching your data for the first time…")
                : t("Verileri çekmek için \"Yenile\"ye bas.", "Press \"Refresh\" to fetch your data."));
        // Only the setup pages show messages otherwise; here it is the one hint why nothing came.
        parts::showError(emptyMessage_, state.refreshing ? std::nullopt : state.message);
        body_->setCurrentIndex(0);
        shown_.reset();
        hasShown_ = false;
        return;
    }
    if (hasShown_ && state.snapshot == shown_ && state.settings.overrides == shownOverrides_) return;
    shown_ = state.snapshot;
    shownOverrides_ = state.settings.overrides;
    hasShown_ = true;
    showSnapshot(*s, state.settings);
}

void InterimDashboard::showSnapshot(const Snapshot& s, const Settings& settings) {
    fetched_->setText(locale().toString(s.fetchedAt.toQDateTime(), QStringLiteral("d MMM HH:mm")));
    earnings_->setText(money(s.currency.toQString(), weekEarnings(s)));
    fillErrors(s);

    if (s.apps.empty()) {
        emptyBusy_->hide();
        emptyTitle_->setText(t("Uygulama bulunamadı", "No apps found"));
        emptyNote_->setText(t("Bu Google hesabının Play Console'da görebildiği bir uygulama yok.",
                              "This Google account sees no apps in the Play Console."));
        emptyMessage_->hide();
        body_->setCurrentIndex(0);
        return;
    }

    // Sorting stays off while filling, or rows would move under the loop.
    table_->setSortingEnabled(false);
    table_->clearContents();
    table_->setRowCount(int(s.apps.size()));
    int r = 0;
    for (const AppData& app : s.apps) {
        const WeekFigures f = weekFigures(app);
        const QString name = app.app.title.empty() ? app.app.id.toQString() : app.app.title.toQString();
        table_->setItem(r, title, new Cell(name, name));
        const bool ios = app.app.platform == StorePlatform::ios;
        const QString store = ios ? QStringLiteral("App Store") : QStringLiteral("Google Play");
        table_->setItem(r, platform, new Cell(store, store));
        const AppStatus st = shownStatus(app, settings);
        auto* statusCell = new Cell(statusLabel(st), int(st));
        statusCell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table_->setItem(r, status, statusCell);
        table_->setItem(r, installs, new Cell(locale().toString(qlonglong(f.installs)), double(f.installs)));
        table_->setItem(r, crashRate, rateCell(f.crashRate, crashThreshold));
        table_->setItem(r, anrRate, rateCell(f.anrRate, anrThreshold));
        const auto count = qlonglong(app.reviews.size());
        table_->setItem(r, reviews, new Cell(locale().toString(count), double(count)));
        ++r;
    }
    table_->setSortingEnabled(true);
    body_->setCurrentIndex(1);
}

void InterimDashboard::fillErrors(const Snapshot& s) {
    while (QLayoutItem* item = errorList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    failed_->setVisible(!s.errors.empty());
    if (s.errors.empty()) {
        errors_->hide();
        return;
    }
    failed_->setText(QString::number(s.errors.size()) + t(" kaynak alınamadı", " sources failed"));
    for (const auto& [source, message] : s.errors) {
        errorList_->addWidget(strong(parts::label(source.toQString())));
        QLabel* text = small(parts::muted(message.toQString()));
        text->setWordWrap(true); // messages can be long
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        errorList_->addWidget(text);
    }
}

} // namespace veyra
