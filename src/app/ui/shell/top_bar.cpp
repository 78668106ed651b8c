#include "ui/shell/top_bar.h"

#include "figures/format.h"
#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/components/app_icon.h"
#include "ui/components/elided_label.h"
#include "ui/components/page_parts.h"
#include "ui/style/icons.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

namespace color = style::color;

using parts::plainLine;

QToolButton* iconButton(const char* glyph, const QString& tip, const char* name) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(style::icons::icon(QString::fromLatin1(glyph), color::text));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(34, 34);
    setAccessibleName(t("Yenileniyor", "Refreshing"));
}

void Spinner::setSpinning(bool on) {
    setVisible(on);
    if (on && !timer_) timer_ = startTimer(40);
    if (!on && timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void Spinner::timerEvent(QTimerEvent*) {
    angle_ = (angle_ + 30) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color::info, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(10, 10, -10, -10);
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

TopBar::TopBar(QWidget* parent)
    : QWidget(parent), icon_(new AppIcon), title_(new ElidedLabel), subtitle_(new ElidedLabel),
      ranges_(new QButtonGroup(this)), rangeSpinner_(new Spinner), rangeLoading_(plainLine()),
      failed_(iconButton(style::icons::error, QString(), "failedSources")), failedCount_(new QLabel(failed_)),
      updated_(plainLine()), refresh_(iconButton(style::icons::refresh, t("Yenile", "Refresh"), "refresh")),
      spinner_(new Spinner), progress_(plainLine()) {
    setObjectName(QStringLiteral("topBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(style::inset::topBar);
    layout->setSpacing(style::space::item);

    icon_->setFixedSize(44, 44);
    icon_->hide();
    layout->addWidget(icon_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(style::space::xxs);
    QFont big = title_->font();
    big.setPixelSize(style::type::title);
    big.setWeight(QFont::Bold);
    title_->setFont(big);
    title_->setObjectName(QStringLiteral("pageTitle"));
    titles->addWidget(title_);
    subtitle_->setProperty("muted", true);
    subtitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
    QFont small = subtitle_->font();
    small.setPixelSize(style::type::small);
    subtitle_->setFont(small);
    titles->addWidget(subtitle_);
    layout->addLayout(titles, 1);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const Range& range : Range::all()) {
        auto* b = new QToolButton;
        b->setObjectName(range == Range::whole ? QStringLiteral("rangeAll")
                                               : QStringLiteral("range%1").arg(range.days()));
        b->setText(range.label());
        b->setAccessibleName(b->text());
        b->setCheckable(true);
        setChoiceRole(b);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("segment", true);
        ranges_->addButton(b, range.days());
        segments->addWidget(b);
    }
    ranges_->setExclusive(true);
    connect(ranges_, &QButtonGroup::idClicked, this, [this](int days) {
        if (auto r = Range::ofDays(days)) Q_EMIT rangePicked(*r);
    });
    layout->addLayout(segments);
    rangeLoading_->setObjectName(QStringLiteral("rangeLoading"));
    rangeLoading_->setText(t("Yükleniyor…", "Loading…"));
    rangeLoading_->setProperty("muted", true);
    rangeLoading_->setFont(small);
    rangeLoading_->hide();
    rangeSpinner_->setAccessibleName(rangeLoading_->text());
    rangeSpinner_->hide();
    layout->addWidget(rangeSpinner_);
    layout->addWidget(rangeLoading_);

    failed_->setIcon(style::icons::icon(style::icons::error, color::warn));
    failedCount_->setObjectName(QStringLiteral("failedCount"));
    failedCount_->setAlignment(Qt::AlignCenter);
    failedCount_->setAttribute(Qt::WA_TransparentForMouseEvents);
    failedCount_->setProperty("badge", true);
    failed_->hide();
    connect(failed_, &QToolButton::clicked, this, &TopBar::showErrors);
    layout->addWidget(failed_);

    auto* updatedColumn = new QVBoxLayout;
    updatedColumn->setSpacing(0);
    updatedCaption_ = plainLine(t("Son güncelleme", "Last updated"));
    updatedCaption_->setProperty("muted", true);
    updatedCaption_->setFont(small);
    updatedColumn->addWidget(updatedCaption_, 0, Qt::AlignRight);
    updated_->setObjectName(QStringLiteral("lastUpdated"));
    updated_->setFont(small);
    updatedColumn->addWidget(updated_, 0, Qt::AlignRight);
    layout->addLayout(updatedColumn);

    progress_->setObjectName(QStringLiteral("refreshProgress"));
    progress_->setProperty("muted", true);
    progress_->setFont(small);
    progress_->hide();
    layout->addWidget(progress_);
    spinner_->hide();
    layout->addWidget(spinner_);
    layout->addWidget(refresh_);
    connect(refresh_, &QToolButton::clicked, this, &TopBar::refreshClicked);
    auto* exportButton =
        iconButton(style::icons::download, t("CSV olarak dışa aktar", "Export as CSV"), "export");
    connect(exportButton, &QToolButton::clicked, this, &TopBar::exportClicked);
    layout->addWidget(exportButton);
    auto* settings = iconButton(style::icons::settings, t("Ayarlar", "Settings"), "settings");
    connect(settings, &QToolButton::clicked, this, &TopBar::settingsClicked);
    layout->addWidget(settings);
}

QToolButton* TopBar::rangeButton(Range range) const {
    return static_cast<QToolButton*>(ranges_->button(range.days()));
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < style::size::topBarShortRanges;
    if (narrow == shortRanges_) return;
    shortRanges_ = narrow;
    for (const Range& range : Range::all()) {
        QToolButton* b = rangeButton(range);
        b->setText(narrow ? range.shortLabel() : range.label());
        b->setProperty("compact", narrow);
        theme::restyle(b);
    }
    // The page's name keeps its room: closer segments, a smaller title, and the time alone (its accessible
    // name still says what it is). The sheet's polish puts back a font set on the label, so the size goes
    // through a sheet of the label's own.
    title_->setStyleSheet(narrow ? QStringLiteral("font-size: %1px;").arg(style::type::compactTitle)
                                 : QString());
    updatedCaption_->setVisible(!narrow);
}

void TopBar::setRangeLoading(bool loading) {
    rangeSpinner_->setVisible(loading);
    rangeSpinner_->setSpinning(loading);
    rangeLoading_->setVisible(loading);
    // Read out with the picked range: its figures are not shown yet.
    for (QAbstractButton* b : ranges_->buttons())
        b->setAccessibleDescription(loading && b->isChecked() ? rangeLoading_->text() : QString());
}

void TopBar::setData(const AppData* app, Range range, const DashboardState& state, bool searchPage) {
    icon_->setVisible(app != nullptr);
    if (app) {
        title_->setText(app->app.title.toQString());
        subtitle_->setText(app->app.bundleId ? app->app.bundleId->toQString() : app->app.id.toQString());
        icon_->setData(*app, 44);
    } else {
        title_->setText(searchPage ? t("Yorumlarda ara", "Search reviews") : t("Genel bakış", "Overview"));
    }
    subtitle_->setVisible(app != nullptr);
    rangeButton(range)->setChecked(true);
    parts::tabToChecked(ranges_);

    const SnapshotPtr& s = state.snapshot;
    errors_ = s ? s->errors : OrderedMap<Text>{};
    const int failures = int(errors_.size());
    failed_->setVisible(failures > 0);
    if (failures > 0) {
        const QString tip = QString::number(failures) + t(" kaynak alınamadı", " sources failed");
        failed_->setToolTip(tip);
        failed_->setAccessibleName(tip);
        failedCount_->setText(QString::number(failures));
        failedCount_->adjustSize();
        failedCount_->setMinimumWidth(14);
        failedCount_->setFixedHeight(14);
        failedCount_->move(failed_->width() - failedCount_->width() - 1, 1);
    }
    updated_->setText(s ? fmtDateTime(s->fetchedAt) : QString());
    const QString stale = s ? staleReason(state, DateTime::now()) : QString();
    QPalette p = updated_->palette();
    p.setColor(QPalette::WindowText,
               stale.isEmpty() ? palette().color(QPalette::WindowText) : style::color::warn);
    updated_->setPalette(p);
    updated_->setToolTip(stale);
    updated_->setAccessibleName(t("Son güncelleme", "Last updated") + QStringLiteral(" ") + updated_->text());
    updated_->setAccessibleDescription(stale);

    refresh_->setEnabled(!state.refreshing);
    refresh_->setVisible(!state.refreshing);
    spinner_->setSpinning(state.refreshing);
    setProgress(state.refreshing, state.progress);
}

void TopBar::setProgress(bool refreshing, RefreshCount count) {
    progress_->setVisible(refreshing);
    if (!refreshing) return;
    progress_->setText(refreshProgressText(count));
    progress_->setAccessibleName(progress_->text());
}

QString refreshProgressText(RefreshCount count) {
    if (count.total <= 0) return t("Yenileniyor…", "Refreshing…");
    return t("Yenileniyor · %1/%2 uygulama",
             count.total == 1 ? "Refreshing · %1 of %2 app" : "Refreshing · %1 of %2 apps")
        .arg(fmtInt(count.done), fmtInt(count.total));
}

QString staleReason(const DashboardState& state, const DateTime& now) {
    if (!state.snapshot) return {};
    if (state.phase == Phase::ready && state.message && !state.refreshing)
        return t("Son yenileme başarısız oldu.", "The last refresh failed.");
    // Two refresh periods without new data.
    if (now.secsSinceEpoch() - state.snapshot->fetchedAt.secsSinceEpoch() > 2 * 3 * 3600)
        return t("Veriler 6 saatten eski.", "The data is more than 6 hours old.");
    return {};
}

void TopBar::showErrors() {
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("errorDialog"));
    dialog->setWindowTitle(t("Alınamayan veriler", "Data that couldn't be fetched"));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = plainLine(dialog->windowTitle());
    QFont f = heading->font();
    f.setPixelSize(style::type::dialogTitle);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedWidth(640);
    auto* list = new QVBoxLayout(content);
    for (const auto& [key, value] : errors_) {
        auto* name = plainLine(key.toQString());
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        name->setWordWrap(true);
        list->addWidget(name);
        auto* message = plainLine(value.toQString());
        message->setProperty("muted", true);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        list->addWidget(message);
        list->addSpacing(style::space::s);
    }
    list->addStretch();
    scroll->setWidget(content);
    scroll->setMinimumWidth(660);
    scroll->setMinimumHeight(std::min(420, content->sizeHint().height() + 8));
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox;
    auto* close = buttons->addButton(t("Kapat", "Close"), QDialogButtonBox::AcceptRole);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->setModal(true);
    dialog->open();
}

} // namespace veyra
