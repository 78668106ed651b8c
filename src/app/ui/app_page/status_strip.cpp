#include "ui/app_page/status_strip.h"

#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/phased_release.h"
#include "figures/status_info.h"
#include "l10n.h"
#include "ui/components/menu_button.h"
#include "ui/components/status_chip.h"
#include "ui/components/status_look.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra::app_page {

// "App Store: ★ 4.6 · 2,345 ratings"; every rating counts, not only reviews with text.
QString storeRatingLine(const StoreRating& rating) {
    QString text = QStringLiteral("App Store: ★ ") + fmtDecimal(rating.average, 1);
    if (rating.count)
        text += QStringLiteral(" · ") + fmtInt(*rating.count) +
                t(" puan", *rating.count == 1 ? " rating" : " ratings");
    return text;
}
namespace {

QLabel* plain(const QColor& colour, int pointSize) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setFont(style::font(pointSize));
    return l;
}

} // namespace

StatusStrip::StatusStrip(QWidget* parent) : QWidget(parent) {
    setAccessibleName(t("Yayın durumu", "Publishing status"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style::space::m, style::space::m, style::space::m, style::space::m);
    row->setSpacing(style::space::m);

    chip_ = new StatusChip(status_, false);
    row->addWidget(chip_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(style::space::xs);
    help_ = plain(style::color::text, style::type::body);
    texts->addWidget(help_);
    releases_ = new QVBoxLayout;
    releases_->setSpacing(style::space::xxs);
    texts->addLayout(releases_);
    row->addLayout(texts, 1);

    fix_ = new MenuButton;
    fix_->setObjectName(QStringLiteral("fixStatus"));
    fix_->setText(t("Durumu düzelt", "Fix status"));
    fix_->setToolTip(t("Durumu elle düzelt", "Set status manually"));
    fix_->setAccessibleName(fix_->text());
    fix_->setAccessibleDescription(fix_->toolTip());
    fix_->setIcon(style::icons::icon(QStringLiteral("tune"), style::color::text));
    menu_ = new CheckMenu(fix_);
    rejected_ = menu_->addAction(statusInfo(AppStatus::rejected).label);
    removed_ = menu_->addAction(statusInfo(AppStatus::removed).label);
    for (auto [a, s] : {std::pair{rejected_, AppStatus::rejected}, std::pair{removed_, AppStatus::removed}}) {
        a->setCheckable(true);
        a->setIcon(style::icons::icon(statusInfo(s).icon, statusColor(s)));
    }
    menu_->addSeparator();
    automatic_ = menu_->addAction(QString());
    rejected_->setObjectName(QStringLiteral("markRejected"));
    removed_->setObjectName(QStringLiteral("markRemoved"));
    automatic_->setObjectName(QStringLiteral("markAutomatic"));
    fix_->setMenu(menu_);
    connect(rejected_, &QAction::triggered, this, [this] { Q_EMIT markChosen(AppStatus::rejected); });
    connect(removed_, &QAction::triggered, this, [this] { Q_EMIT markChosen(AppStatus::removed); });
    connect(automatic_, &QAction::triggered, this, [this] { Q_EMIT markChosen(std::nullopt); });
    row->addWidget(fix_, 0, Qt::AlignTop);

    store_ = new QPushButton(t("Mağazada aç", "Open in store"));
    store_->setObjectName(QStringLiteral("openInStore"));
    store_->setFlat(true);
    store_->setIcon(style::icons::icon(QString::fromLatin1(style::icons::openInNew), style::color::info));
    store_->setAccessibleName(store_->text());
    connect(store_, &QPushButton::clicked, this, &StatusStrip::openStoreRequested);
    row->addWidget(store_, 0, Qt::AlignTop);
}

void StatusStrip::setData(const AppData& app, const Metrics& metrics) {
    status_ = metrics.status(app);
    const StatusInfo info = statusInfo(status_);
    const bool ios = app.app.platform == StorePlatform::ios;

    chip_->setStatus(status_);
    // The full chip is never squeezed by a long help text.
    chip_->setMinimumWidth(chip_->sizeHint().width());

    help_->setText(ios ? iosStatusHelp(status_) : info.help);
    help_->setAccessibleName(help_->text());

    while (QLayoutItem* item = releases_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TrackRelease& r : newestPerTrack(app.releases)) {
        auto* line = plain(style::color::muted, style::type::small);
        QString text = releaseLabel(r);
        if (r.track == "appstore")
            if (const QString phased =
                    phasedReleaseText(app.phasedRelease, r.name ? r.name->toQString() : QString());
                !phased.isEmpty())
                text += QStringLiteral(" · ") + phased;
        line->setText(text);
        line->setAccessibleName(line->text());
        releases_->addWidget(line);
    }
    if (ios && app.storeRating) {
        auto* line = plain(style::color::muted, style::type::small);
        line->setObjectName(QStringLiteral("storeRating"));
        line->setText(storeRatingLine(*app.storeRating));
        line->setAccessibleName(line->text());
        releases_->addWidget(line);
    }

    const bool menu = !ios && status_ != AppStatus::live;
    fix_->setVisible(menu);
    store_->setVisible(!menu);
    const AppStatus* mark = metrics.overrides().find(app.app.id.view());
    rejected_->setChecked(mark && *mark == AppStatus::rejected);
    removed_->setChecked(mark && *mark == AppStatus::removed);
    automatic_->setText(t("Otomatik (", "Automatic (") + statusInfo(app.status).label + QStringLiteral(")"));
    automatic_->setEnabled(mark != nullptr);
    setAccessibleDescription(info.label + QStringLiteral(". ") + help_->text());
    update();
}

QString StatusStrip::helpText() const {
    return help_->text();
}

QStringList StatusStrip::releaseLines() const {
    QStringList lines;
    for (int i = 0; i < releases_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(releases_->itemAt(i)->widget())) lines << l->text();
    return lines;
}

void StatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = statusColor(status_), outline = fill;
    fill.setAlphaF(0.07);
    outline.setAlphaF(0.30);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style::radius::control,
                      style::radius::control);
}

} // namespace veyra::app_page
