#include "ui/app_page/app_page.h"

#include "data/model/counts.h"
#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/proceeds.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/app_page_logic.h"
#include "ui/app_page/dialogs.h"
#include "ui/app_page/kept_reviews.h"
#include "ui/app_page/page_actions.h"
#include "ui/app_page/play_parts.h"
#include "ui/app_page/reviews_list.h"
#include "ui/app_page/status_strip.h"
#include "ui/components/accessible.h"
#include "ui/components/day_line_chart.h"
#include "ui/components/empty_note.h"
#include "ui/components/kpi.h"
#include "ui/components/kpi_row.h"
#include "ui/components/page_parts.h"
#include "ui/components/panel.h"
#include "ui/components/rate_text.h"
#include "ui/components/run_action.h"
#include "ui/components/stars.h"
#include "ui/components/toast.h"
#include "ui/overview/overview_rules.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QButtonGroup>
#include <QCoro/QCoroTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace veyra::app_page {
namespace {

namespace color = style::color;

QLabel* plainLabel(const QString& text, const QColor& colour, int px, QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(style::font(px, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setAccessibleName(text);
    return l;
}

// A figure paints its own card: it stands in the row as it is.
QWidget* kpiRow(const std::vector<KpiData>& kpis) {
    auto* row = new KpiRow;
    row->setData(kpis);
    return row;
}

// In-app purchase and subscription proceeds in one currency; the label names the currency
// when there are several.
KpiData proceedsKpi(const CurrencyAmount& proceeds, bool several) {
    QString label = t("Mağaza geliri", "Store proceeds");
    if (several) label += QStringLiteral(" · ") + proceeds.currency;
    return {label,
            fmtMoney(proceeds.currency, proceeds.amount),
            {},
            style::color::good,
            fmtInt(proceeds.units) + t(" uygulama içi satış", " in-app sales")};
}

Panel* chartPanel(const QString& title, DayLineChartData data) {
    data.title = title;
    return new Panel(new DayLineChart(std::move(data)), title);
}

std::vector<DayPoint> ratePoints(const std::vector<VitalsDay>& days, Metrics::RateOf rate) {
    std::vector<DayPoint> points;
    for (const VitalsDay& d : days)
        if (const auto r = rate(d)) points.push_back({d.day, *r});
    return points;
}

// The scrolling column of a tab's content.
QVBoxLayout* tabColumn(QWidget* w) {
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, style::space::l);
    column->setSpacing(style::space::m);
    return column;
}

QString noReviewsNote() {
    return t("Yorum yok. Not: Play API yalnızca son 7 günde yazılan/düzenlenen yorumları verir; panel "
             "her yenilemede bunları biriktirir.",
             "No reviews. Note: the Play API only returns reviews written or edited in the last 7 "
             "days; Veyra keeps them on every refresh.");
}

} // namespace

// ---------------------------------------------------------------------------- helpers

QString reviewsRangeLine(const QString& rangeLabel) {
    return t(rangeLabel + QStringLiteral(" içindeki yorumlar"),
             QStringLiteral("Reviews in the last ") + rangeLabel);
}

QString averageText(std::optional<double> average) {
    return average ? fmtDecimal(*average, 1) : QStringLiteral("—");
}

int averageStars(std::optional<double> average) {
    return average ? std::clamp(int(std::floor(*average + 0.5)), 0, 5) : 0;
}

double countryFill(std::int64_t installs, std::int64_t firstInstalls) {
    return std::clamp(double(installs) / double(std::max<std::int64_t>(firstInstalls, 1)), 0.0, 1.0);
}

FillBar::FillBar(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FillBar::setFill(double fraction) {
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (fraction == fill_) return;
    fill_ = fraction;
    update();
}

QSize FillBar::sizeHint() const {
    return {120, style::space::s};
}

void FillBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r(0, (height() - style::space::s) / 2.0, width(), style::space::s);
    const qreal round = r.height() / 2;
    p.setBrush(color::raised);
    p.drawRoundedRect(r, round, round);
    if (fill_ > 0) {
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(r.topLeft(), QSizeF(r.width() * fill_, r.height())), round, round);
    }
}

// ---------------------------------------------------------------------------- issue tile

IssueTile::IssueTile(ErrorIssue issue, QWidget* parent) : QWidget(parent), issue_(std::move(issue)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The kind is said in words: an ANR and a crash of the same cause otherwise read the same.
    setAccessible(this, QAccessible::Button,
                  (isAnr() ? QStringLiteral("ANR") : t("Çökme", "Crash")) + QStringLiteral(": ") +
                      issue_.cause.toQString(),
                  {}, subtitle());
    setAccessibleActions(this,
                         {{t("Örnek raporu aç", "Open the sample report"), [this] { Q_EMIT clicked(); }}});
}

bool IssueTile::isAnr() const {
    return issue_.type == "APPLICATION_NOT_RESPONDING" || issue_.type == "ANR";
}

QString IssueTile::subtitle() const {
    QStringList parts;
    if (!issue_.location.empty()) parts << issue_.location.toQString();
    parts << fmtInt(issue_.reports) + t(" rapor · ", " reports · ") + fmtInt(issue_.users) +
                 t(" kullanıcı", " users");
    if (issue_.lastReportAt) parts << t("son: ", "last: ") + fmtDateTime(issue_.lastReportAt->toLocal());
    return parts.join(QStringLiteral("  ·  "));
}

QSize IssueTile::sizeHint() const {
    const QFontMetrics body(style::font(style::type::body)), small(style::font(style::type::small));
    return {400, style::space::s * 2 + body.lineSpacing() * 2 + small.lineSpacing() + style::space::xs};
}

void IssueTile::resizeEvent(QResizeEvent*) {
    const int textWidth = width() - 2 * style::space::m - 2 * 24 - 2 * style::space::s;
    cause_ =
        elideLines(issue_.cause.toQString(), style::font(style::type::body, QFont::DemiBold), textWidth, 2);
}

void IssueTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int icon = 24, pad = style::space::m;
    const int left = pad + icon + style::space::s;
    const int textWidth = width() - left - icon - pad;
    const QFont body = style::font(style::type::body, QFont::DemiBold);
    const QFontMetrics bm(body);
    // The subtitle follows the cause's own lines (one or two), the pair centred in the tile.
    const QFont small = style::font(style::type::small);
    const int causeHeight =
        std::min(bm.lineSpacing() * 2,
                 bm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, cause_).height());
    const int block = causeHeight + style::space::xs + QFontMetrics(small).lineSpacing();
    const QRect causeRect(left, std::max(0, (height() - block) / 2), textWidth, causeHeight);
    style::icons::paint(p, QRectF(pad, causeRect.top() + (bm.lineSpacing() - icon) / 2.0, icon, icon),
                        QString::fromLatin1(isAnr() ? style::icons::hourglass : style::icons::error),
                        isAnr() ? color::warn : color::bad);
    p.setFont(body);
    p.setPen(color::text);
    p.drawText(causeRect, Qt::TextWordWrap, cause_);
    p.setFont(small);
    p.setPen(color::muted);
    p.drawText(
        QRect(left, causeRect.bottom() + 1 + style::space::xs, textWidth, QFontMetrics(small).lineSpacing()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(subtitle(), Qt::ElideRight, textWidth));
    style::icons::paint(p, QRectF(width() - pad - icon, (height() - icon) / 2.0, icon, icon),
                        QString::fromLatin1(style::icons::chevronRight), color::muted);
}

void IssueTile::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void IssueTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        Q_EMIT clicked();
    else
        QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------- reviews tab

ReviewsTab::ReviewsTab(const QString& appId, Controller* controller, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::space::m);

    // Summary: the range's average at the left, the stored reviews' star bars at the right.
    auto* summary = new QWidget;
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(style::space::xl);
    auto* left = new QVBoxLayout;
    average_ = plainLabel({}, color::text, style::type::value, QFont::DemiBold);
    average_->setFont(style::figureFont(style::type::value, QFont::DemiBold));
    left->addWidget(average_);
    stars_ = new Stars;
    left->addWidget(stars_);
    rangeLine_ = plainLabel({}, color::muted, style::type::small);
    // The loading mark shares the range's line, so the summary keeps its height meanwhile.
    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(style::space::s);
    rangeRow->addWidget(rangeLine_);
    loadingKept_ = plainLabel(t("Önceki yorumlar yükleniyor…", "Loading earlier reviews…"), color::info,
                              style::type::small);
    loadingKept_->setObjectName(QStringLiteral("loadingKept"));
    loadingKept_->setAccessibleName(loadingKept_->text());
    loadingKept_->hide();
    rangeRow->addWidget(loadingKept_);
    rangeRow->addStretch();
    left->addLayout(rangeRow);
    left->addStretch();
    summaryRow->addLayout(left);
    store_ = new StoreRatingBlock;
    summaryRow->addWidget(store_);
    countryRatings_ = new CountryRatingsBlock;
    summaryRow->addWidget(countryRatings_);
    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(style::space::s);
    bars->setVerticalSpacing(style::space::xs);
    for (int s = 5; s >= 1; --s) {
        const int row = 5 - s;
        bars->addWidget(plainLabel(QString::number(s), color::muted, style::type::small), row, 0);
        auto* bar = new FillBar(color::warn);
        bars_.push_back(bar);
        bars->addWidget(bar, row, 1);
        auto* count = plainLabel({}, color::muted, style::type::small);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counts_.push_back(count);
        bars->addWidget(count, row, 2);
    }
    bars->setColumnStretch(1, 1);
    summaryRow->addLayout(bars, 1);
    summaryPanel_ = new Panel(summary);
    column->addWidget(summaryPanel_);
    const QString chartTitle = t("GÜNLÜK ORTALAMA PUAN (yeni puanlar)", "DAILY AVERAGE RATING (new ratings)");
    ratingChart_ = new DayLineChart(
        {{}, [](double x) { return fmtDecimal(x, 2); }, color::warn, std::nullopt, 140, chartTitle});
    ratingPanel_ = new Panel(ratingChart_, chartTitle);
    ratingPanel_->setObjectName(QStringLiteral("ratingChart"));
    ratingPanel_->hide();
    column->addWidget(ratingPanel_);

    // Chips: All and the five ratings are one choice; Unanswered and Changed are on their own.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(style::space::s);
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(style::space::s);
    starChips_ = new QButtonGroup(this);
    starChips_->setExclusive(true);
    auto chip = [&](const QString& text, int id) {
        auto* b = new QPushButton(text);
        b->setCheckable(true);
        setChoiceRole(b);
        b->setAccessibleName(id == 0 ? text : t("%1 yıldız", "%1 stars").arg(id));
        b->setProperty("chip", true);
        starChips_->addButton(b, id);
        chips->addWidget(b);
    };
    chip(t("Tümü", "All"), 0);
    for (int s = 5; s >= 1; --s)
        chip(QString::number(s) + QStringLiteral(" ★"), s);
    unanswered_ = new QPushButton(t("Cevaplanmamış", "Unanswered"));
    unanswered_->setCheckable(true);
    unanswered_->setAccessibleName(unanswered_->text());
    unanswered_->setProperty("chip", true);
    chips->addStretch();
    toggles->addWidget(unanswered_);
    changed_ = new QPushButton(t("Yanıttan sonra değişti", "Changed after a reply"));
    changed_->setObjectName(QStringLiteral("changedAfterReply"));
    changed_->setCheckable(true);
    changed_->setAccessibleName(changed_->text());
    changed_->setProperty("chip", true);
    toggles->addWidget(changed_);
    toggles->addStretch();
    // The toggles go under the ratings when one row has no room for every label.
    chipRows_ = new QBoxLayout(QBoxLayout::LeftToRight);
    chipRows_->setSpacing(style::space::s);
    chipRows_->addLayout(chips);
    chipRows_->addLayout(toggles, 1);
    column->addLayout(chipRows_);
    connect(starChips_, &QButtonGroup::idClicked, this,
            [this](int id) { setStarFilter(id ? std::optional<int>(id) : std::nullopt); });
    connect(unanswered_, &QPushButton::toggled, this, [this](bool on) { setUnansweredOnly(on); });
    connect(changed_, &QPushButton::toggled, this, [this](bool on) { setChangedOnly(on); });

    model_ = new ReviewsModel(appId, this, controller);
    view_ = new ReviewsView;
    view_->setReviewsModel(model_);
    connect(view_, &ReviewsView::replyRequested, this,
            [this](int row) { Q_EMIT replyRequested(model_->review(row)); });
    empty_ = new EmptyNote(noReviewsNote());
    empty_->setObjectName(QStringLiteral("noReviews"));
    auto* emptyBox = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(empty_);
    emptyColumn->addStretch();
    listOrNote_ = new QStackedWidget;
    listOrNote_->addWidget(view_);
    listOrNote_->addWidget(emptyBox);
    column->addWidget(listOrNote_, 1);
    // Rows of a long list arrive from a worker.
    connect(model_, &QAbstractItemModel::modelReset, this, &ReviewsTab::syncList);
    kept_ = new KeptReviews(appId, controller, this);
    connect(kept_, &KeptReviews::changed, this, &ReviewsTab::showKept);
    syncChips();
}

void ReviewsTab::setData(const AppData& app, const Metrics& metrics) {
    rangeLine_->setText(metrics.range() == Range::whole ? t("Tüm yorumlar", "All reviews")
                                                        : reviewsRangeLine(metrics.range().label()));
    rangeLine_->setAccessibleName(rangeLine_->text());
    store_->setData(app.storeRating);
    countryRatings_->setData(app.ratingCountries);
    std::vector<DayPoint> ratings = ratingPoints(app, metrics.start());
    hasRatings_ = !ratings.empty();
    placeRatingChart();
    DayLineChartData chart = ratingChart_->data();
    chart.points = std::move(ratings);
    ratingChart_->setData(std::move(chart));
    // A long list is summed on a worker; only the latest figures are shown.
    const quint64 asked = ++summaries_;
    if (app.reviews.size() <= ReviewsModel::filterAtOnce)
        showSummary(summarizeReviews(app, metrics));
    else
        summarizeLater(asked, app, metrics);
    kept_->setSource(app.reviews, metrics.range(), metrics.start());
    showKept();
}

void ReviewsTab::showKept() {
    if (const auto summary = kept_->summary()) {
        ++summaries_; // a snapshot summary still being made is older
        showSummary(*summary);
    }
    const quint64 asked = ++shows_;
    const List<Review>& shown = kept_->shown();
    // Replacing painted rows with a long list: measured first, the old rows shown meanwhile.
    const bool replacing = isVisible() && model_->rowCount() > 0 && shown.size() > 100;
    measuring_ = replacing;
    loadingKept_->setVisible(kept_->loading() || measuring_);
    placeRatingChart();
    if (replacing) {
        measureThenShow(asked, shown);
        return;
    }
    model_->setReviews(shown);
    syncList();
}

QCoro::Task<> ReviewsTab::measureThenShow(quint64 asked, List<Review> reviews) {
    QPointer<ReviewsTab> self(this);
    constexpr std::size_t perTurn = 40; // about 4 ms of text measuring
    for (std::size_t i = 0; i < reviews.size();) {
        for (const std::size_t end = std::min(i + perTurn, reviews.size()); i < end; ++i)
            view_->measure(reviews[i]);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self || asked != shows_) co_return;
    }
    measuring_ = false;
    loadingKept_->setVisible(kept_->loading());
    model_->setReviews(std::move(reviews));
    syncList();
}

void ReviewsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    kept_->setOpen(true);
}

void ReviewsTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    kept_->setOpen(false);
}

bool ReviewsTab::loadingKept() const {
    return kept_->loading() || measuring_;
}

QCoro::Task<> ReviewsTab::summarizeLater(quint64 asked, AppData app, Metrics metrics) {
    QPointer<ReviewsTab> self(this);
    auto summing = summarizeReviewsOnWorker(std::move(app), std::move(metrics));
    const ReviewsSummary summary = co_await summing;
    if (self && asked == summaries_) showSummary(summary);
}

void ReviewsTab::showSummary(const ReviewsSummary& summary) {
    const auto avg = summary.average;
    average_->setText(app_page::averageText(avg));
    average_->setAccessibleName(average_->text());
    stars_->setData({averageStars(avg), 16});
    const auto& counts = summary.counts;
    const std::int64_t total = summary.total;
    for (int s = 5; s >= 1; --s) {
        const int i = 5 - s;
        const std::int64_t n = counts[std::size_t(s - 1)];
        counts_[std::size_t(i)]->setText(QString::number(n));
        counts_[std::size_t(i)]->setAccessibleName(QString::number(s) + QStringLiteral(" ★: ") +
                                                   QString::number(n));
        bars_[std::size_t(i)]->setFill(total > 0 ? double(n) / double(total) : 0.0);
    }
}

void ReviewsTab::reset() {
    model_->setFilter(std::nullopt, false);
    model_->setChangedOnly(false);
    syncChips();
    syncList();
}

void ReviewsTab::setStarFilter(std::optional<int> stars) {
    model_->setFilter(stars, model_->unansweredOnly());
    syncChips();
    syncList();
}

void ReviewsTab::setUnansweredOnly(bool on) {
    model_->setFilter(model_->starFilter(), on);
    syncChips();
    syncList();
}

void ReviewsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto* stars = chipRows_->itemAt(0)->layout();
    const auto* toggles = chipRows_->itemAt(1)->layout();
    const int needed = stars->sizeHint().width() + chipRows_->spacing() + toggles->sizeHint().width();
    chipRows_->setDirection(width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    placeRatingChart();
}

void ReviewsTab::placeRatingChart() {
    // The chart goes before the list does: on a short window the summary, the chips and a few
    // reviews keep their room, and nothing is squeezed into overlapping lines.
    const int listRoom = 200;
    const int others =
        summaryPanel_->sizeHint().height() + chipRows_->sizeHint().height() + listRoom + 3 * style::space::m;
    ratingPanel_->setVisible(hasRatings_ && height() >= others + ratingPanel_->sizeHint().height());
}

void ReviewsTab::setChangedOnly(bool on) {
    model_->setChangedOnly(on);
    syncChips();
    syncList();
}

void ReviewsTab::syncList() {
    // While a long list is filtered, its rows are on their way: no empty note.
    const bool none = model_->rowCount() == 0 && !model_->filtering();
    if (none)
        empty_->setData(!model_->changedOnly() ? noReviewsNote()
                        : model_->changedFailure().isEmpty()
                            ? t("Yanıtından sonra değişen yorum yok.", "No review changed after your reply.")
                            : t("Geçmiş okunamadı: ", "Couldn't read the history: ") +
                                  model_->changedFailure());
    listOrNote_->setCurrentIndex(none ? 1 : 0);
}

bool ReviewsTab::changedOnly() const {
    return model_->changedOnly();
}

std::optional<int> ReviewsTab::starFilter() const {
    return model_->starFilter();
}

bool ReviewsTab::unansweredOnly() const {
    return model_->unansweredOnly();
}

void ReviewsTab::syncChips() {
    const QSignalBlocker block(unanswered_);
    const QSignalBlocker blockChanged(changed_);
    if (auto* b = starChips_->button(model_->starFilter().value_or(0))) b->setChecked(true);
    parts::tabToChecked(starChips_);
    unanswered_->setChecked(model_->unansweredOnly());
    changed_->setChecked(model_->changedOnly());
}

QString ReviewsTab::averageText() const {
    return average_->text();
}

int ReviewsTab::shownStars() const {
    return stars_->data().count;
}

bool ReviewsTab::showsEmptyNote() const {
    return listOrNote_->currentIndex() == 1;
}

QStringList ReviewsTab::barCounts() const {
    QStringList out;
    for (auto* l : counts_)
        out << l->text();
    return out;
}

std::vector<double> ReviewsTab::barFills() const {
    std::vector<double> out;
    for (auto* b : bars_)
        out.push_back(b->fill());
    return out;
}

// ---------------------------------------------------------------------------- page

AppPage::AppPage(AppPageServices services, QString storeId, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), storeId_(std::move(storeId)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::space::xl, style::space::l, style::space::xl, 0);
    column->setSpacing(style::space::m);

    strip_ = new StatusStrip;
    connect(strip_, &StatusStrip::markChosen, this, &AppPage::mark);
    connect(strip_, &StatusStrip::openStoreRequested, this, &AppPage::openStore);
    column->addWidget(strip_);

    tabs_ = new QTabBar;
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setAccessibleName(t("Sekmeler", "Tabs"));
    tabs_->addTab(t("Gelir", "Revenue"));
    tabs_->addTab(t("Yüklemeler", "Installs"));
    tabs_->addTab(t("Kararlılık", "Stability"));
    tabs_->addTab(t("Yorumlar", "Reviews"));
    column->addWidget(tabs_, 0, Qt::AlignLeft);

    stack_ = new QStackedWidget;
    for (auto*& s : scrolls_) {
        s = new QScrollArea;
        s->setAccessibleName(tabs_->tabText(int(&s - scrolls_))); // a Tab stop: arrows scroll it
        s->setWidgetResizable(true);
        s->setFrameShape(QFrame::NoFrame);
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stack_->addWidget(s);
    }
    scrolls_[revenue]->setObjectName(QStringLiteral("revenueTab"));
    scrolls_[installs]->setObjectName(QStringLiteral("installsTab"));
    scrolls_[stability]->setObjectName(QStringLiteral("stabilityTab"));
    reviews_ = new ReviewsTab(storeId_, services_.controller);
    reviews_->setObjectName(QStringLiteral("reviewsTab"));
    connect(reviews_, &ReviewsTab::replyRequested, this, &AppPage::reply);
    stack_->addWidget(reviews_);
    column->addWidget(stack_, 1);

    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // Coming back to the reviews from another tab starts with empty filters.
        if (index == reviews && lastTab_ != reviews) reviews_->reset();
        lastTab_ = index;
        stack_->setCurrentIndex(index);
    });
}

void AppPage::setData(std::shared_ptr<const Metrics> metrics) {
    if (!metrics) return;
    metrics_ = std::move(metrics);
    const AppData* app = metrics_->snapshot().find(storeId_);
    if (!app) return;
    app_ = *app;
    strip_->setData(*app_, *metrics_);
    for (int tab = revenue; tab <= stability; ++tab)
        rebuildTab(Tab(tab));
    reviews_->setData(*app_, *metrics_);
}

void AppPage::setTab(Tab tab) {
    tabs_->setCurrentIndex(tab);
}

AppPage::Tab AppPage::tab() const {
    return Tab(tabs_->currentIndex());
}

void AppPage::rebuildTab(Tab tab) {
    QWidget* content = tab == revenue ? buildRevenue() : tab == installs ? buildInstalls() : buildStability();
    const int scroll = scrolls_[tab]->verticalScrollBar() ? scrolls_[tab]->verticalScrollBar()->value() : 0;
    delete scrolls_[tab]->takeWidget();
    scrolls_[tab]->setWidget(content);
    scrolls_[tab]->verticalScrollBar()->setValue(scroll);
}

QWidget* AppPage::buildRevenue() {
    const Metrics& m = *metrics_;
    const Snapshot& s = m.snapshot();
    auto* w = new QWidget;
    auto* column = tabColumn(w);

    const Text id(storeId_);
    const bool matched = std::any_of(s.admobApps.begin(), s.admobApps.end(), [&](const AdMobApp& a) {
        const auto pkg = m.packageOfAdMob(a.id.view());
        return pkg && *pkg == id;
    });
    if (!matched) {
        auto* note = plainLabel(
            t("Bu uygulama AdMob'daki hiçbir uygulamayla eşleşmedi. AdMob'da uygulamayı Play mağaza "
              "kaydına bağla ya da adlarını aynı yap.",
              "This app didn't match any AdMob app. In AdMob, link the app to its store listing or "
              "give both the same name."),
            color::warn, style::type::body);
        note->setWordWrap(true);
        column->addWidget(new Panel(note));
    }

    const RevenueTotals r = m.revenueFor(id.view());
    const QString currency = s.currency.toQString();
    std::vector<KpiData> kpis = {
        {t("Tahmini kazanç", "Estimated earnings"),
         fmtMoney(currency, r.earnings),
         {},
         r.earnings > 0 ? color::good : color::muted,
         {}},
        {t("Gösterim", "Impressions"), fmtInt(r.impressions), {}, {}, {}},
        {QStringLiteral("eCPM"), fmtMoney(currency, r.ecpm().value_or(0)), {}, {}, {}},
        {t("Eşleşme oranı", "Match rate"),
         fmtPct(r.matchRate(), 1),
         {},
         {},
         fmtInt(r.requests) + t(" istek", " requests")},
    };
    // One currency sits beside AdMob's earnings; several get a row of their own.
    const std::vector<CurrencyAmount> proceeds = storeProceeds(m, *app_);
    if (proceeds.size() == 1) kpis.insert(kpis.begin() + 1, proceedsKpi(proceeds.front(), false));
    column->addWidget(kpiRow(kpis));
    if (proceeds.size() > 1) {
        std::vector<KpiData> perCurrency;
        for (const CurrencyAmount& p : proceeds)
            perCurrency.push_back(proceedsKpi(p, true));
        column->addWidget(kpiRow(perCurrency));
        auto* note = plainLabel(t("Veyra para birimlerini çevirmez: mağaza geliri her para biriminde ayrı "
                                  "gösterilir, AdMob kazancı ise AdMob hesabının para biriminde.",
                                  "Veyra does not convert currencies: store proceeds are shown in each "
                                  "currency on its own, AdMob's earnings in the AdMob account's currency."),
                                color::muted, style::type::small);
        note->setObjectName(QStringLiteral("currencyNote"));
        note->setWordWrap(true);
        column->addWidget(note);
    }

    std::vector<DayPoint> points;
    for (const auto& [day, value] : m.dailyEarnings(id.view()))
        points.push_back({day, value});
    column->addWidget(chartPanel(t("GÜNLÜK KAZANÇ", "DAILY EARNINGS"),
                                 {points,
                                  [currency](double v) { return fmtMoney(currency, v); },
                                  color::good,
                                  std::nullopt,
                                  220,
                                  {}}));
    column->addStretch();
    return w;
}

QWidget* AppPage::buildInstalls() {
    const Metrics& m = *metrics_;
    const AppData& app = *app_;
    auto* w = new QWidget;
    auto* column = tabColumn(w);

    if (app.installs.empty()) {
        bool failed = false;
        for (const auto& [key, message] : m.snapshot().errors)
            failed = failed || key.view().starts_with("Yükleme") || key.view().starts_with("Install");
        column->addWidget(new EmptyNote(
            failed ? t("Yükleme verisi alınamadı — üstteki uyarı simgesine bak.\nRapor kovası Ayarlar'dan "
                       "girilmeli.",
                       "Couldn't get install data — see the warning icon at the top.\nThe reports bucket is "
                       "set in "
                       "Settings.")
                   : t("Henüz yükleme raporu yok. Play raporları yayından 1–2 gün sonra oluşur.",
                       "No install report yet. Play creates reports 1–2 days after release.")));
        column->addStretch();
        return w;
    }

    const bool ios = app.app.platform == StorePlatform::ios;
    const auto latest =
        std::max_element(app.installs.begin(), app.installs.end(),
                         [](const InstallDay& a, const InstallDay& b) { return a.day < b.day; });
    column->addWidget(kpiRow({
        {t("Yeni yükleme", "New installs"), fmtInt(m.installSum(app)), {}, color::good, {}},
        {t("Kaldırma", "Uninstalls"), playOnlyCount(app, m.uninstallSum(app)), {}, {}, {}},
        {t("Aktif cihaz", "Active devices"),
         playOnlyCount(app, m.activeDevices(app)),
         {},
         {},
         ios ? QString() : t("Son gün: ", "Latest day: ") + fmtDate(latest->day)},
    }));

    std::vector<DayPoint> points;
    for (const InstallDay& d : m.installs(app))
        points.push_back({d.day, double(d.installs)});
    column->addWidget(chartPanel(
        t("GÜNLÜK YÜKLEME", "DAILY INSTALLS"),
        {points, [](double v) { return fmtCompact(std::llround(v)); }, color::info, std::nullopt, 220, {}}));

    auto* countries = new QWidget;
    auto* grid = new QGridLayout(countries);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(style::space::m);
    grid->setVerticalSpacing(style::space::s);
    if (app.countries.empty()) {
        grid->addWidget(
            plainLabel(t("Ülke raporu yok.", "No country report."), color::muted, style::type::body), 0, 0);
    } else {
        const std::int64_t first = app.countries.front().installs;
        const int shown = std::min<int>(15, int(app.countries.size()));
        for (int i = 0; i < shown; ++i) {
            const CountryInstalls& c = app.countries[std::size_t(i)];
            grid->addWidget(plainLabel(c.country.toQString(), color::text, style::type::body), i, 0);
            auto* bar = new FillBar(color::info);
            bar->setFill(countryFill(c.installs, first));
            grid->addWidget(bar, i, 1);
            auto* n = plainLabel(fmtInt(c.installs), color::muted, style::type::body);
            n->setFont(style::figureFont(style::type::body));
            n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(n, i, 2);
        }
        grid->setColumnStretch(1, 1);
    }
    column->addWidget(new Panel(countries, t("ÜLKELER (son 90 gün)", "COUNTRIES (last 90 days)")));
    column->addStretch();
    return w;
}

QWidget* AppPage::buildStability() {
    const Metrics& m = *metrics_;
    const AppData& app = *app_;
    auto* w = new QWidget;
    auto* column = tabColumn(w);

    if (app.app.platform == StorePlatform::ios) {
        column->addWidget(
            new EmptyNote(t("iOS çökme verisi App Store Connect API'de yok.\nXcode → Organizer → Crashes "
                            "bölümünden bakabilirsin.",
                            "The App Store Connect API has no iOS crash data.\nSee Xcode → Organizer → "
                            "Crashes.")));
        column->addStretch();
        return w;
    }

    const auto days = m.vitals(app);
    auto ratePanel = [&](const QString& title, std::optional<double> rate, double threshold,
                         Metrics::RateOf of, const QColor& colour) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(style::space::s);
        v->addWidget(new RateText({rate, threshold, style::font(style::type::value)}));
        DayLineChartData chart{
            ratePoints(days, of), [](double x) { return fmtPct(x, 2); }, colour, threshold, 180, title};
        v->addWidget(new DayLineChart(std::move(chart)));
        return new Panel(box, title);
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(style::space::m);
    row->addWidget(ratePanel(t("ÇÖKME ORANI (kullanıcının fark ettiği)", "CRASH RATE (user-perceived)"),
                             m.crashRate(app), crashThreshold, &Metrics::crashRateOf, color::bad),
                   1);
    row->addWidget(ratePanel(t("ANR ORANI (kullanıcının fark ettiği)", "ANR RATE (user-perceived)"),
                             m.anrRate(app), anrThreshold, &Metrics::anrRateOf, color::warn),
                   1);
    column->addLayout(row);
    if (QWidget* versions = versionRatesPanel(app, m)) column->addWidget(versions);

    auto* issues = new QWidget;
    auto* list = new QVBoxLayout(issues);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(style::space::xs);
    if (app.issues.empty()) {
        list->addWidget(plainLabel(t("Kayıtlı çökme veya ANR yok.", "No crashes or ANRs recorded."),
                                   color::muted, style::type::body));
    } else {
        const int shown = std::min<int>(25, int(app.issues.size()));
        for (int i = 0; i < shown; ++i) {
            auto* tile = new IssueTile(app.issues[std::size_t(i)]);
            connect(tile, &IssueTile::clicked, this, [this, tile] { showIssue(tile->issue()); });
            list->addWidget(tile);
        }
    }
    column->addWidget(new Panel(issues, topErrorsTitle(app, m.snapshot().fetchedAt)));
    column->addStretch();
    return w;
}

void AppPage::reply(const Review& review) {
    QPointer<QWidget> window = this->window();
    replyToReview(services_.controller, this, storeId_, review, [window](const QString& text) {
        if (window) ToastArea::post(window, text);
    });
}

void AppPage::showIssue(const ErrorIssue& issue) {
    showSampleReport(services_.controller, this, storeId_, issue);
}

void AppPage::mark(std::optional<AppStatus> status) {
    runAction(services_.controller->setStatusOverride(storeId_, status), window());
}

void AppPage::openStore() {
    if (!app_ || !services_.urlOpener) return;
    const QString url = storePageUrl(app_->app, services_.endpoints);
    if (!url.isEmpty()) services_.urlOpener->open(url);
}

} // namespace veyra::app_page
