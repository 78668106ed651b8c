#include "ui/overview_page.h"

#include "figures/format.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_card.h"
#include "ui/app_list.h"
#include "ui/components/bucket_editor.h"
#include "ui/page_parts.h"
#include "ui/sidebar_model.h"
#include "ui/status_look.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

QLabel* plain(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* mutedText(const QString& text) {
    auto* label = plain(text);
    label->setProperty("muted", true);
    label->setWordWrap(true);
    return label;
}

// A framed panel with an upper-case title; returns its content column.
QWidget* panel(const QString& title, QVBoxLayout** content, QHBoxLayout** header = nullptr) {
    auto* frame = new QFrame;
    frame->setProperty("panel", true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* heading = plain(title);
    heading->setObjectName(QStringLiteral("panelTitle"));
    QFont f = heading->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setFont(f);
    heading->setProperty("muted", true);
    top->addWidget(heading, 1);
    column->addLayout(top);
    if (header) *header = top;
    *content = column;
    return frame;
}

} // namespace

Figure::Figure(QWidget* parent) : QWidget(parent), label_(plain()), value_(plain()), line_(plain()) {
    setProperty("panel", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(4);
    label_->setProperty("muted", true);
    QFont f = value_->font();
    f.setPixelSize(26);
    f.setWeight(QFont::Bold);
    value_->setFont(f);
    column->addWidget(label_);
    column->addWidget(value_);
    column->addWidget(line_);
}

void Figure::setData(const QString& label, const QString& value, const QColor& valueColour,
                     std::optional<double> change, const QString& note) {
    label_->setText(label);
    value_->setText(value);
    QPalette pal = value_->palette();
    pal.setColor(QPalette::WindowText, valueColour);
    value_->setPalette(pal);
    QPalette linePal = line_->palette();
    if (change) {
        const bool up = *change >= 0;
        line_->setText((up ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + fmtPct(std::abs(*change), 1) +
                       t(" önceki döneme göre", " vs previous period"));
        linePal.setColor(QPalette::WindowText, up ? theme::green : theme::red);
    } else {
        line_->setText(note.isEmpty() ? QStringLiteral(" ") : note); // keeps the line's height
        linePal.setColor(QPalette::WindowText, theme::muted);
    }
    line_->setPalette(linePal);
    setAccessibleName(label);
    setAccessibleDescription(value + QStringLiteral(", ") + line_->text().trimmed());
}

QString Figure::valueText() const {
    return value_->text();
}

QString Figure::lineText() const {
    return line_->text().trimmed();
}

EarningsChart::EarningsChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(220);
    setAccessibleName(t("Günlük kazanç", "Daily earnings"));
}

void EarningsChart::setData(std::vector<Metrics::DayValue> days, QString currency) {
    days_ = std::move(days);
    currency_ = std::move(currency);
    if (!days_.empty())
        setAccessibleDescription(fmtDate(days_.front().first) + QStringLiteral(" ") +
                                 fmtMoney(currency_, days_.front().second) + QStringLiteral(" … ") +
                                 fmtDate(days_.back().first) + QStringLiteral(" ") +
                                 fmtMoney(currency_, days_.back().second));
    update();
}

void EarningsChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = QRectF(rect()).adjusted(64, 8, -8, -22);
    double top = 0;
    for (const auto& d : days_)
        top = std::max(top, d.second);
    top = top > 0 ? top * 1.15 : 1;
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    for (int i = 0; i <= 4; ++i) {
        const double y = plot.bottom() - plot.height() * i / 4;
        p.setPen(QPen(theme::border, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(theme::muted);
        p.drawText(QRectF(0, y - 8, 58, 16), Qt::AlignRight | Qt::AlignVCenter,
                   fmtMoney(currency_, top * i / 4));
    }
    if (days_.empty()) return;
    const int n = int(days_.size());
    auto at = [&](int i) {
        const double x = n == 1 ? plot.center().x() : plot.left() + plot.width() * i / (n - 1);
        return QPointF(x, plot.bottom() - plot.height() * days_[size_t(i)].second / top);
    };
    QPainterPath line;
    line.moveTo(at(0));
    for (int i = 1; i < n; ++i)
        line.lineTo(at(i));
    QPainterPath area = line;
    area.lineTo(at(n - 1).x(), plot.bottom());
    area.lineTo(at(0).x(), plot.bottom());
    area.closeSubpath();
    QColor fill = theme::green;
    fill.setAlphaF(0.12f);
    p.fillPath(area, fill);
    p.setPen(QPen(theme::green, 2));
    p.drawPath(line);
    const int k = std::clamp((n + 5) / 6, 1, 1000);
    p.setPen(theme::muted);
    for (int i = 0; i < n; i += k)
        p.drawText(QRectF(at(i).x() - 30, plot.bottom() + 4, 60, 16), Qt::AlignCenter,
                   fmtDate(days_[size_t(i)].first));
}

OverviewPage::OverviewPage(Controller* controller, QWidget* parent)
    : QWidget(parent), controller_(controller), chart_(new EarningsChart), setupCard_(nullptr),
      buckets_(new BucketEditor(true)), sortButton_(new QToolButton), cardsButton_(new QToolButton),
      listButton_(new QToolButton), chipRow_(new QHBoxLayout), grid_(new CardGrid), list_(new AppListView),
      empty_(plain(t("Play Console'da uygulama bulunamadı.", "No apps found in Play Console."))),
      unlinked_(nullptr), unlinkedRows_(nullptr) {
    setObjectName(QStringLiteral("overview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);

    auto* kpiRow = new QHBoxLayout;
    kpiRow->setSpacing(14);
    for (int i = 0; i < 4; ++i) {
        kpis_.push_back(new Figure);
        kpiRow->addWidget(kpis_.back(), 1);
    }
    column->addLayout(kpiRow);

    QVBoxLayout* content = nullptr;
    QWidget* chartPanel = panel(t("GÜNLÜK KAZANÇ", "DAILY EARNINGS"), &content);
    content->addWidget(chart_);
    column->addWidget(chartPanel);

    // The install-report setup card.
    setupCard_ = panel(QString(), &content);
    setupCard_->setObjectName(QStringLiteral("installsSetup"));
    setupCard_->setProperty("tinted", true);
    auto* setupTitle =
        plain(QStringLiteral("⇩  ") + t("Yükleme sayılarını bağla", "Connect install numbers"));
    QFont bold = setupTitle->font();
    bold.setWeight(QFont::Bold);
    setupTitle->setFont(bold);
    content->addWidget(setupTitle);
    content->addWidget(mutedText(t("Google, yükleme istatistiklerini her geliştirici hesabının kendi rapor "
                                   "deposunda tutar. Adresini bir kez yapıştır, gerisi otomatik.",
                                   "Google keeps install statistics in each developer account's reports "
                                   "bucket. Paste its address once; the rest is automatic.")));
    content->addWidget(buckets_);
    connect(buckets_, &BucketEditor::changed, this, [this](const QStringList& names) {
        parts::runAction(controller_->setBuckets(std::vector<QString>(names.begin(), names.end())), this,
                         [](const QString&) {});
    });
    column->addWidget(setupCard_);

    // The app table.
    QHBoxLayout* header = nullptr;
    QWidget* tablePanel = panel(t("UYGULAMALAR", "APPS"), &content, &header);
    tablePanel->setObjectName(QStringLiteral("appTable"));
    sortButton_->setObjectName(QStringLiteral("sortMenu"));
    sortButton_->setToolTip(t("Sırala", "Sort"));
    sortButton_->setAccessibleName(t("Sırala", "Sort"));
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    sortButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sortButton_->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(sortButton_);
    for (AppSort s : appSorts()) {
        QAction* action = menu->addAction(sortLabel(s));
        action->setCheckable(true);
        action->setData(int(s));
        connect(action, &QAction::triggered, this, [this, s] { setSort(s); });
    }
    sortButton_->setMenu(menu);
    header->addWidget(sortButton_);
    auto* modes = new QButtonGroup(this);
    cardsButton_->setObjectName(QStringLiteral("cardsMode"));
    cardsButton_->setText(QStringLiteral("▦"));
    cardsButton_->setToolTip(t("Kartlar", "Cards"));
    cardsButton_->setAccessibleName(t("Kartlar", "Cards"));
    listButton_->setObjectName(QStringLiteral("listMode"));
    listButton_->setText(QStringLiteral("☰"));
    listButton_->setToolTip(t("Liste", "List"));
    listButton_->setAccessibleName(t("Liste", "List"));
    for (QToolButton* b : {cardsButton_, listButton_}) {
        b->setCheckable(true);
        b->setProperty("segment", true);
        b->setCursor(Qt::PointingHandCursor);
        modes->addButton(b);
        header->addWidget(b);
    }
    header->setSpacing(0);
    connect(cardsButton_, &QToolButton::clicked, this, [this] { setCardsMode(true); });
    connect(listButton_, &QToolButton::clicked, this, [this] { setCardsMode(false); });
    chipRow_->setSpacing(8);
    content->addLayout(chipRow_);
    content->addWidget(grid_);
    content->addWidget(list_);
    empty_->setProperty("muted", true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(80);
    content->addWidget(empty_);
    connect(grid_, &CardGrid::open, this, &OverviewPage::open);
    connect(list_, &AppListView::open, this, &OverviewPage::open);
    connect(list_, &AppListView::sortPicked, this, &OverviewPage::setSort);
    column->addWidget(tablePanel);

    unlinked_ =
        panel(t("PLAY UYGULAMASIYLA EŞLEŞMEYEN ADMOB GELİRİ", "ADMOB REVENUE NOT MATCHED TO A STORE APP"),
              &unlinkedRows_);
    unlinked_->setObjectName(QStringLiteral("unlinkedRevenue"));
    unlinkedRows_->addWidget(mutedText(t(
        "AdMob'da mağaza bağlantısı olmayan uygulamalar. AdMob → Uygulama ayarları → \"Uygulama mağazası "
        "ayrıntıları\" ile bağlanınca otomatik eşleşir.",
        "AdMob apps without a store link. Link them in AdMob → App settings → \"App store details\" and they "
        "match automatically.")));
    column->addWidget(unlinked_);

    auto* footnote = mutedText(
        t("Çökme/ANR: kullanıcının fark ettiği oran; kırmızı = Play'in \"kötü davranış\" eşiği (%1,09 / "
          "%0,47). "
          "Puan: seçili aralıktaki yorumların ortalaması. Yükleme ve vitals verileri Play tarafında 1–2 gün "
          "gecikmeli.",
          "Crash/ANR: user-perceived rate; red = Play's \"bad behavior\" threshold (1.09% / 0.47%). Rating: "
          "average of reviews in the selected range. Installs and vitals lag 1–2 days on Play's side."));
    footnote->setObjectName(QStringLiteral("footnote"));
    QFont small = footnote->font();
    small.setPixelSize(11);
    footnote->setFont(small);
    column->addWidget(footnote);
    column->addStretch();
}

QList<QToolButton*> OverviewPage::chips() const {
    QList<QToolButton*> out;
    for (int i = 0; i < chipRow_->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(chipRow_->itemAt(i)->widget())) out << b;
    return out;
}

void OverviewPage::setData(std::shared_ptr<const Metrics> metrics, bool noBuckets) {
    metrics_ = std::move(metrics);
    const Metrics& m = *metrics_;
    const QString currency = m.snapshot().currency.toQString();
    const RevenueTotals now = m.totals(), before = m.previousTotals();
    kpis_[0]->setData(t("Tahmini kazanç", "Estimated earnings"), fmtMoney(currency, now.earnings),
                      theme::green, changeOf(now.earnings, before.earnings), QString());
    kpis_[1]->setData(t("Reklam gösterimi", "Ad impressions"), fmtCompact(now.impressions), theme::text,
                      changeOf(double(now.impressions), double(before.impressions)), QString());
    kpis_[2]->setData(QStringLiteral("eCPM"), fmtMoney(currency, now.ecpm().value_or(0)), theme::text,
                      std::nullopt, t("Eşleşme oranı ", "Match rate ") + fmtPct(now.matchRate(), 1));
    std::int64_t installs = 0;
    for (const AppData& app : m.snapshot().apps)
        installs += m.installSum(app);
    kpis_[3]->setData(t("Yeni yükleme", "New installs"), fmtInt(installs), theme::text, std::nullopt,
                      t("Tüm uygulamalar, ", "All apps, ") + m.range().label());
    chart_->setData(m.dailyEarnings(), currency);

    setupCard_->setVisible(noBuckets);

    // Unclaimed revenue: only what earned something.
    while (unlinkedRows_->count() > 2) {
        QLayoutItem* item = unlinkedRows_->takeAt(2);
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
    int unlinked = 0;
    for (const auto& [admobId, totals] : m.unlinkedRevenue()) {
        if (!(totals.earnings > 0)) continue;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->addWidget(plain(m.admobName(admobId.view()).toQString()), 1);
        h->addWidget(plain(fmtMoney(currency, totals.earnings)));
        unlinkedRows_->addWidget(row);
        ++unlinked;
    }
    unlinked_->setVisible(unlinked > 0);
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
    sortButton_->setText(QStringLiteral("⇅ ") + sortLabel(sort_) + QStringLiteral(" ▾"));
    for (QAction* a : sortButton_->menu()->actions())
        a->setChecked(a->data().toInt() == int(sort_));
    cardsButton_->setChecked(cards_);
    listButton_->setChecked(!cards_);

    const bool none = rows_.empty();
    empty_->setVisible(none);
    grid_->setVisible(!none && cards_);
    list_->setVisible(!none && !cards_);
    if (cards_)
        grid_->setApps(rows_, m);
    else
        list_->setRows(rows_, m, sort_);
}

void OverviewPage::fillChips(const StatusCounts& counts, std::optional<AppStatus> effective) {
    // Chips change only with the counts; their texts are cheap to set again.
    std::vector<std::optional<AppStatus>> wanted{std::nullopt};
    for (AppStatus s : statusOrder())
        if (counts[size_t(s)] > 0) wanted.push_back(s);
    QList<QToolButton*> have = chips();
    if (have.size() != qsizetype(wanted.size())) {
        while (QLayoutItem* item = chipRow_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (size_t i = 0; i < wanted.size(); ++i) {
            auto* chip = new QToolButton;
            chip->setCheckable(true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setProperty("chip", true);
            chipRow_->addWidget(chip);
        }
        chipRow_->addStretch();
        have = chips();
    }
    int total = 0;
    for (int c : counts)
        total += c;
    for (size_t i = 0; i < wanted.size(); ++i) {
        QToolButton* chip = have[qsizetype(i)];
        const std::optional<AppStatus> status = wanted[i];
        const QString label = status ? statusLabel(*status) : t("Tümü", "All");
        const int count = status ? counts[size_t(*status)] : total;
        chip->setText((status ? QStringLiteral("● ") : QString()) + label + QStringLiteral("  ") +
                      QString::number(count));
        chip->setAccessibleName(label + QStringLiteral(" ") + QString::number(count));
        chip->setChecked(status == effective);
        const QColor colour = status ? statusColor(*status) : theme::blue;
        chip->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; } QToolButton:checked { border-color: %2; "
                           "background: %3; }")
                .arg(theme::text.name(), colour.name(),
                     QColor(colour.red(), colour.green(), colour.blue(), 36).name(QColor::HexArgb)));
        chip->disconnect();
        connect(chip, &QToolButton::clicked, this, [this, status] { clickChip(status); });
    }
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

void OverviewPage::setCardsMode(bool cards) {
    cards_ = cards;
    refill();
}

} // namespace veyra
