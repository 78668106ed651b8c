#include "ui/overview/overview_page.h"

#include "figures/format.h"
#include "figures/proceeds.h"
#include "figures/status_info.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/components/accessible.h"
#include "ui/components/bucket_editor.h"
#include "ui/components/day_line_chart.h"
#include "ui/components/drawn_text.h"
#include "ui/components/empty_note.h"
#include "ui/components/kpi.h"
#include "ui/components/kpi_row.h"
#include "ui/components/menu_button.h"
#include "ui/components/page_parts.h"
#include "ui/components/panel.h"
#include "ui/components/run_action.h"
#include "ui/components/status_look.h"
#include "ui/overview/app_card.h"
#include "ui/overview/app_list.h"
#include "ui/shell/sidebar_model.h"
#include "ui/style/icons.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/style/tones.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace veyra {

namespace {

namespace color = style::color;

using parts::plainLine;

// A wrapped paragraph that keeps its height for the last width asked: every relayout of the
// page asks again, and each answer lays out the whole text anew.
class Paragraph : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override {
        if (width != width_ || text() != text_ || font() != font_ || contentsMargins() != margins_) {
            width_ = width;
            text_ = text();
            font_ = font();
            margins_ = contentsMargins();
            height_ = QLabel::heightForWidth(width);
        }
        return height_;
    }

private:
    mutable int width_ = -1, height_ = 0;
    mutable QString text_;
    mutable QFont font_;
    mutable QMargins margins_;
};

QLabel* mutedText(const QString& text) {
    auto* label = new Paragraph(text);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("muted", true);
    label->setWordWrap(true);
    return label;
}

// The column inside a panel.
QWidget* panelColumn(QVBoxLayout** content) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style::space::item);
    *content = layout;
    return box;
}

// The small status dot in front of a chip's label.
QIcon dot(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return QIcon(pixmap);
}

// The AdMob apps no store app claims, a line each: the name (shortened when it must be) and the
// money. One painted widget, not a row of labels per app: hundreds of sibling rows made every
// range switch lay out and clip them all, and the height changes only with the number of lines.
class UnlinkedLines : public QWidget, public DrawsTexts {
public:
    UnlinkedLines() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

    void setLines(std::vector<std::pair<QString, QString>> lines) {
        if (lines == lines_) return;
        const bool taller = lines.size() != lines_.size();
        lines_ = std::move(lines);
        QString spoken;
        for (const auto& [name, money] : lines_)
            spoken += name + QStringLiteral(": ") + money + QStringLiteral("\n");
        setAccessible(this, QAccessible::StaticText, QString(), spoken.trimmed());
        if (taller) updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const int n = int(lines_.size());
        return {0, n == 0 ? 0 : n * lineHeight() + (n - 1) * style::space::item};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::vector<DrawnText> drawnTexts() const override {
        std::vector<DrawnText> out;
        const QFontMetricsF fm(font());
        const int step = lineHeight() + style::space::item;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const QRectF line(0, double(int(i) * step), width(), lineHeight());
            const double moneyWidth = std::ceil(fm.horizontalAdvance(lines_[i].second));
            const double gap = style::space::s;
            out.push_back({line.adjusted(0, 0, -(moneyWidth + gap), 0), lines_[i].first, font(), true});
            out.push_back({QRectF(line.right() - moneyWidth, line.top(), moneyWidth, line.height()),
                           lines_[i].second, font(), false, Qt::AlignRight | Qt::AlignVCenter});
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        for (const DrawnText& d : drawnTexts())
            if (d.rect.intersects(e->rect())) drawText(p, d, color::text);
    }

private:
    int lineHeight() const { return QFontMetrics(font()).height() + 2 * style::space::xxs; }

    std::vector<std::pair<QString, QString>> lines_;
};

} // namespace

OverviewPage::OverviewPage(Controller* controller, QWidget* parent)
    : QWidget(parent), controller_(controller), chart_(new DayLineChart), setupCard_(nullptr),
      buckets_(new BucketEditor(true)), sortButton_(new MenuButton), cardsButton_(new QToolButton),
      listButton_(new QToolButton), chipBox_(new QWidget), grid_(new CardGrid), list_(new AppListView),
      empty_(new EmptyNote), unlinked_(nullptr), unlinkedRows_(nullptr), kpis_(new KpiRow),
      proceeds_(new Kpi) {
    setObjectName(QStringLiteral("overview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::inset::page);
    column->setSpacing(style::space::l);

    kpis_->setData(std::vector<KpiData>(4));
    const char* const kpiNames[] = {"earnings", "impressions", "ecpm", "installs"};
    for (size_t i = 0; i < 4; ++i)
        kpis_->kpis()[i]->setObjectName(QStringLiteral("kpi-") + QLatin1String(kpiNames[i]));
    column->addWidget(kpis_);
    // Store proceeds show only when some app has them, on a row of their own.
    proceeds_->setObjectName(QStringLiteral("kpi-proceeds"));
    proceeds_->hide();
    column->addWidget(proceeds_);

    auto* chartPanel = new Panel(chart_, t("GÜNLÜK KAZANÇ", "DAILY EARNINGS"));
    chartPanel->setObjectName(QStringLiteral("earningsPanel"));
    column->addWidget(chartPanel);

    // The install-report setup card.
    QVBoxLayout* content = nullptr;
    auto* setup = new Panel(panelColumn(&content));
    setup->setTint(color::info);
    setupCard_ = setup;
    setupCard_->setObjectName(QStringLiteral("installsSetup"));
    auto* setupHead = new QHBoxLayout;
    setupHead->setSpacing(style::space::s);
    auto* setupIcon = new QLabel;
    setupIcon->setPixmap(style::icons::icon(style::icons::download, color::info).pixmap(style::type::title));
    setupHead->addWidget(setupIcon);
    auto* setupTitle = plainLine(t("Yükleme sayılarını bağla", "Connect install numbers"));
    QFont bold = setupTitle->font();
    bold.setWeight(QFont::Bold);
    setupTitle->setFont(bold);
    setupHead->addWidget(setupTitle, 1);
    content->addLayout(setupHead);
    content->addWidget(mutedText(t("Google, yükleme istatistiklerini her geliştirici hesabının kendi rapor "
                                   "deposunda tutar. Adresini bir kez yapıştır, gerisi otomatik.",
                                   "Google keeps install statistics in each developer account's reports "
                                   "bucket. Paste its address once; the rest is automatic.")));
    content->addWidget(buckets_);
    connect(buckets_, &BucketEditor::changed, this, [this](const QStringList& names) {
        runAction(controller_->setBuckets(std::vector<QString>(names.begin(), names.end())), this);
    });
    connect(buckets_, &BucketEditor::openConsolePage, this, &OverviewPage::openReportsPage);
    column->addWidget(setupCard_);

    // The app table.
    auto* controls = new QWidget;
    auto* header = new QHBoxLayout(controls);
    header->setContentsMargins(0, 0, 0, 0);
    auto* tablePanel = new Panel(panelColumn(&content), t("UYGULAMALAR", "APPS"), controls);
    tablePanel->setObjectName(QStringLiteral("appTable"));
    sortButton_->setObjectName(QStringLiteral("sortMenu"));
    sortButton_->setToolTip(t("Sırala", "Sort"));
    sortButton_->setAccessibleName(t("Sırala", "Sort"));
    sortButton_->setIcon(style::icons::icon(style::icons::sort, color::muted));
    auto* menu = new CheckMenu(sortButton_);
    for (AppSort s : appSorts()) {
        QAction* action = menu->addAction(sortLabel(s));
        action->setCheckable(true);
        action->setData(int(s));
        connect(action, &QAction::triggered, this, [this, s] { setSort(s); });
    }
    sortButton_->setMenu(menu);
    header->addWidget(sortButton_);
    modes_ = new QButtonGroup(this);
    cardsButton_->setObjectName(QStringLiteral("cardsMode"));
    cardsButton_->setIcon(style::icons::icon(style::icons::gridView, color::text));
    cardsButton_->setToolTip(t("Kartlar", "Cards"));
    cardsButton_->setAccessibleName(t("Kartlar", "Cards"));
    listButton_->setObjectName(QStringLiteral("listMode"));
    listButton_->setIcon(style::icons::icon(style::icons::list, color::text));
    listButton_->setToolTip(t("Liste", "List"));
    listButton_->setAccessibleName(t("Liste", "List"));
    for (QToolButton* b : {cardsButton_, listButton_}) {
        b->setCheckable(true);
        setChoiceRole(b);
        b->setProperty("segment", true);
        b->setCursor(Qt::PointingHandCursor);
        modes_->addButton(b);
        header->addWidget(b);
    }
    header->setSpacing(0);
    connect(cardsButton_, &QToolButton::clicked, this, [this] { setCardsMode(true); });
    connect(listButton_, &QToolButton::clicked, this, [this] { setCardsMode(false); });
    chipBox_->installEventFilter(this);
    content->addWidget(chipBox_);
    grid_->setObjectName(QStringLiteral("cardGrid"));
    content->addWidget(grid_);
    content->addWidget(list_);
    empty_->setData(t("Play Console'da uygulama bulunamadı.", "No apps found in Play Console."));
    empty_->setObjectName(QStringLiteral("noApps"));
    content->addWidget(empty_);
    connect(grid_, &CardGrid::open, this, &OverviewPage::open);
    connect(list_, &AppListView::open, this, &OverviewPage::open);
    connect(list_, &AppListView::sortPicked, this, &OverviewPage::setSort);
    column->addWidget(tablePanel);

    unlinked_ = new Panel(panelColumn(&unlinkedRows_), t("PLAY UYGULAMASIYLA EŞLEŞMEYEN ADMOB GELİRİ",
                                                         "ADMOB REVENUE NOT MATCHED TO A STORE APP"));
    unlinked_->setObjectName(QStringLiteral("unlinkedRevenue"));
    unlinkedRows_->addWidget(mutedText(t(
        "AdMob'da mağaza bağlantısı olmayan uygulamalar. AdMob → Uygulama ayarları → \"Uygulama mağazası "
        "ayrıntıları\" ile bağlanınca otomatik eşleşir.",
        "AdMob apps without a store link. Link them in AdMob → App settings → \"App store details\" and they "
        "match automatically.")));
    unlinkedLines_ = new UnlinkedLines;
    unlinkedLines_->setObjectName(QStringLiteral("unlinkedLines"));
    unlinkedRows_->addWidget(unlinkedLines_);
    column->addWidget(unlinked_);

    auto* footnote = mutedText(
        t("Çökme/ANR: kullanıcının fark ettiği oran; kırmızı = Play'in \"kötü davranış\" eşiği (%1,09 / "
          "%0,47). "
          "Puan: mağaza puanı (varsa), yoksa seçili aralıktaki yorumların ortalaması. Yükleme ve vitals "
          "verileri Play tarafında 1–2 gün "
          "gecikmeli.",
          "Crash/ANR: user-perceived rate; red = Play's \"bad behavior\" threshold (1.09% / 0.47%). Rating: "
          "the store rating when there is one, else the average of reviews in the selected range. Installs "
          "and vitals lag 1–2 days on Play's side."));
    footnote->setObjectName(QStringLiteral("footnote"));
    QFont small = footnote->font();
    small.setPixelSize(style::type::label);
    footnote->setFont(small);
    column->addWidget(footnote);
    column->addStretch();
}

QList<QToolButton*> OverviewPage::chips() const {
    return QList<QToolButton*>(chipList_.begin(), chipList_.end());
}

bool OverviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chipBox_ && event->type() == QEvent::Resize) placeChips();
    return QWidget::eventFilter(watched, event);
}

void OverviewPage::placeChips() {
    constexpr int gap = style::space::s;
    int x = 0, y = 0, rowHeight = 0;
    for (QToolButton* chip : chipList_) {
        const QSize size = chip->sizeHint();
        if (x > 0 && x + size.width() > chipBox_->width()) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        chip->setGeometry(x, y, size.width(), size.height());
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    chipBox_->setFixedHeight(y + rowHeight);
}

void OverviewPage::setData(std::shared_ptr<const Metrics> metrics, bool noBuckets) {
    metrics_ = std::move(metrics);
    const Metrics& m = *metrics_;
    const QString currency = m.snapshot().currency.toQString();
    const RevenueTotals now = m.totals();
    // No comparison where the data does not hold the period before (never a made-up 0 %).
    const std::optional<RevenueTotals> before = m.previousPeriod();
    kpis_->setData({
        {t("Tahmini kazanç", "Estimated earnings"), fmtMoney(currency, now.earnings),
         before ? changeOf(now.earnings, before->earnings) : std::nullopt,
         now.earnings > 0 ? color::good : color::muted, std::nullopt},
        {t("Reklam gösterimi", "Ad impressions"), fmtCompact(now.impressions),
         before ? changeOf(double(now.impressions), double(before->impressions)) : std::nullopt, std::nullopt,
         std::nullopt},
        {QStringLiteral("eCPM"), fmtMoney(currency, now.ecpm().value_or(0)), std::nullopt, std::nullopt,
         t("Eşleşme oranı ", "Match rate ") + fmtPct(now.matchRate(), 1)},
        {t("Yeni yükleme", "New installs"), fmtInt(m.installSum()), std::nullopt, std::nullopt,
         m.range() == Range::whole ? t("Tüm uygulamalar, tüm geçmiş", "All apps, whole history")
                                   : t("Tüm uygulamalar, ", "All apps, ") + m.range().label()},
    });
    const std::vector<CurrencyAmount> proceeds = storeProceeds(m);
    proceeds_->setVisible(!proceeds.empty());
    if (!proceeds.empty())
        proceeds_->setData({t("Mağaza geliri", "Store proceeds"), moneyList(proceeds), std::nullopt,
                            color::good,
                            proceeds.size() > 1 ? t("Para birimleri çevrilmez", "Currencies not converted")
                                                : t("Uygulama içi satışlar", "In-app sales")});
    DayLineChartData chart;
    for (const auto& [day, value] : m.dailyEarnings())
        chart.points.push_back({day, value});
    chart.format = [currency](double v) { return fmtMoney(currency, v); };
    chart.color = color::good;
    chart.height = 220;
    chart.title = t("Günlük kazanç", "Daily earnings");
    chart_->setData(std::move(chart));

    setupCard_->setVisible(noBuckets);

    // Unclaimed revenue: only what earned something.
    std::vector<std::pair<QString, QString>> unlinked;
    for (const auto& [admobId, totals] : m.unlinkedRevenue())
        if (totals.earnings > 0)
            unlinked.emplace_back(m.admobName(admobId.view()).toQString(),
                                  fmtMoney(currency, totals.earnings));
    const bool anyUnlinked = !unlinked.empty();
    static_cast<UnlinkedLines*>(unlinkedLines_)->setLines(std::move(unlinked));
    unlinked_->setVisible(anyUnlinked);
    refill();
}

void OverviewPage::refill() {
    if (!metrics_) return;
    const Metrics& m = *metrics_;
    const StatusCounts counts = statusCounts(m);
    const std::optional<AppStatus> effective = effectiveFilter(filter_, counts);
    rows_ = tableRows(m, effective, sort_);
    fillChips(counts, effective);

    sortButton_->setVisible(cards_);
    sortButton_->setText(sortLabel(sort_)); // the menu indicator is the drop-down arrow
    for (QAction* a : sortButton_->menu()->actions())
        a->setChecked(a->data().toInt() == int(sort_));
    cardsButton_->setChecked(cards_);
    listButton_->setChecked(!cards_);
    parts::tabToChecked(modes_); // Tab meets the view toggle at its picked button

    const bool none = rows_.empty();
    empty_->setVisible(none);
    grid_->setVisible(!none && cards_);
    list_->setVisible(!none && !cards_);
    if (cards_)
        grid_->setApps(rows_, metrics_);
    else
        list_->setRows(rows_, m, sort_);
}

void OverviewPage::fillChips(const StatusCounts& counts, std::optional<AppStatus> effective) {
    // Chips change only with the counts; their texts are cheap to set again.
    std::vector<std::optional<AppStatus>> wanted{std::nullopt};
    for (AppStatus s : statusOrder())
        if (counts[size_t(s)] > 0) wanted.push_back(s);
    if (chipList_.size() != wanted.size()) {
        for (QToolButton* chip : chipList_)
            delete chip;
        chipList_.clear();
        for (size_t i = 0; i < wanted.size(); ++i) {
            auto* chip = new QToolButton(chipBox_);
            chip->setCheckable(true);
            setChoiceRole(chip); // a filter: one status at a time
            chip->setCursor(Qt::PointingHandCursor);
            chip->setProperty("chip", true);
            chip->setIconSize(QSize(8, 8));
            chip->show();
            chipList_.push_back(chip);
        }
        // Made after the table: Tab should still meet them first, as they stand above it.
        QWidget* before = listButton_;
        for (QToolButton* chip : chipList_) {
            setTabOrder(before, chip);
            before = chip;
        }
    }
    int total = 0;
    for (int c : counts)
        total += c;
    for (size_t i = 0; i < wanted.size(); ++i) {
        QToolButton* chip = chipList_[i];
        const std::optional<AppStatus> status = wanted[i];
        const QString label = status ? statusLabel(*status) : t("Tümü", "All");
        const int count = status ? counts[size_t(*status)] : total;
        chip->setText(label + QStringLiteral("  ") + QString::number(count));
        chip->setAccessibleName(label + QStringLiteral(" ") + QString::number(count));
        chip->setChecked(status == effective);
        // A chip's status changes only when the set of statuses does: restyling it on every
        // rebuild would re-polish it and lay out the whole page again (all the cards with it).
        const int key = status ? int(*status) : -1;
        if (chip->property("status").toInt() == key && chip->property("styled").toBool()) continue;
        chip->setProperty("status", key);
        chip->setProperty("styled", true);
        if (status) chip->setIcon(dot(statusColor(*status)));
        chip->setToolButtonStyle(status ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
        chip->setProperty("tone", style::toneName(status ? statusInfo(*status).tone : StatusTone::info));
        theme::restyle(chip);
        chip->disconnect();
        connect(chip, &QToolButton::clicked, this, [this, status] { clickChip(status); });
    }
    placeChips();
}

void OverviewPage::clickChip(std::optional<AppStatus> status) {
    if (!metrics_) return;
    const std::optional<AppStatus> effective = effectiveFilter(filter_, statusCounts(*metrics_));
    filter_ = (!status || status == effective) ? std::nullopt : status;
    refill();
}

void OverviewPage::setSort(AppSort sort) {
    sort_ = sort;
    refill();
}

void OverviewPage::setStoredFilter(std::optional<AppStatus> filter) {
    filter_ = filter;
    refill();
}

void OverviewPage::setCardsMode(bool cards) {
    cards_ = cards;
    refill();
}

} // namespace veyra
