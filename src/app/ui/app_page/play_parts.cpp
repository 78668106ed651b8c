#include "ui/app_page/play_parts.h"

#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/play_figures.h"
#include "l10n.h"
#include "ui/components/page_parts.h"
#include "ui/components/panel.h"
#include "ui/components/rate_text.h"
#include "ui/components/stars.h"
#include "ui/style/tokens.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace veyra::app_page {

namespace color = style::color;

StoreRatingBlock::StoreRatingBlock(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    average_ = parts::styled({}, style::figureFont(style::type::value, QFont::DemiBold), color::text, false);
    average_->setObjectName(QStringLiteral("storeRating"));
    column->addWidget(average_);
    stars_ = new Stars;
    column->addWidget(stars_);
    caption_ = parts::styled({}, style::font(style::type::small), color::muted, false);
    caption_->setObjectName(QStringLiteral("storeRatingDay"));
    column->addWidget(caption_);
    column->addStretch();
    hide();
}

void StoreRatingBlock::setData(const std::optional<StoreRating>& rating) {
    setVisible(rating.has_value());
    if (!rating) return;
    average_->setText(fmtDecimal(rating->average, 2));
    stars_->setData({std::clamp(int(std::floor(rating->average + 0.5)), 0, 5), 16});
    QString caption = t("Mağaza puanı · ", "Store rating · ") + fmtDate(rating->day);
    if (rating->count) caption += QStringLiteral(" · ") + fmtInt(*rating->count) + t(" puan", " ratings");
    caption_->setText(caption);
    average_->setAccessibleName(caption + QStringLiteral(": ") + average_->text());
    caption_->setAccessibleName(caption);
}

QString StoreRatingBlock::averageText() const {
    return isVisibleTo(parentWidget()) ? average_->text() : QString();
}

QString StoreRatingBlock::captionText() const {
    return caption_->text();
}

CountryRatingsBlock::CountryRatingsBlock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("countryRatings"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(style::space::s);
    grid->setVerticalSpacing(style::space::xxs);
    title_ = parts::styled({}, style::font(style::type::label, QFont::DemiBold), color::muted, false);
    title_->setObjectName(QStringLiteral("countryRatingsTitle"));
    grid->addWidget(title_, 0, 0, 1, 2);
    for (int i = 0; i < shown; ++i) {
        auto* name = parts::styled({}, style::font(style::type::small), color::text, false);
        auto* average = parts::styled({}, style::figureFont(style::type::small), color::text, false);
        average->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(name, i + 1, 0);
        grid->addWidget(average, i + 1, 1);
        names_.push_back(name);
        averages_.push_back(average);
    }
    grid->setRowStretch(shown + 1, 1);
    hide();
}

void CountryRatingsBlock::setData(const List<CountryRating>& countries) {
    setVisible(!countries.empty());
    if (countries.empty()) return;
    DateTime latest = countries.front().day;
    for (const CountryRating& c : countries)
        latest = std::max(latest, c.day);
    title_->setText(t("ÜLKELERE GÖRE · ", "BY COUNTRY · ") + fmtDate(latest));
    title_->setAccessibleName(t("Ülkelere göre mağaza puanı, ", "Store rating by country, ") +
                              fmtDate(latest));
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const bool used = i < countries.size();
        names_[i]->setVisible(used);
        averages_[i]->setVisible(used);
        if (!used) continue;
        const CountryRating& c = countries[i];
        names_[i]->setText(countryName(c.country.toQString()));
        averages_[i]->setText(fmtDecimal(c.average, 2));
        averages_[i]->setAccessibleName(names_[i]->text() + QStringLiteral(": ") + averages_[i]->text());
    }
}

QStringList CountryRatingsBlock::lines() const {
    QStringList out;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i]->isVisibleTo(this)) out << names_[i]->text() + u' ' + averages_[i]->text();
    return out;
}

std::vector<DayPoint> ratingPoints(const AppData& app, DateTime from) {
    std::vector<DayPoint> points;
    for (const RatingDay& d : app.ratingDays)
        if (!(d.day < from) && d.dailyAverage) points.push_back({d.day, *d.dailyAverage});
    return points;
}

namespace {

// "1.4.2 (105)" when a release carries the code, else the code.
QString versionName(const AppData& app, const Text& code) {
    for (const TrackRelease& r : app.releases)
        if (r.name && std::find(r.versionCodes.begin(), r.versionCodes.end(), code) != r.versionCodes.end())
            return r.name->toQString() + QStringLiteral(" (") + code.toQString() + QLatin1Char(')');
    return code.toQString();
}

} // namespace

QWidget* versionRatesPanel(const AppData& app, const Metrics& metrics) {
    const std::vector<VersionRates> versions = versionRatesSince(app.versionVitals, metrics.start());
    if (versions.empty()) return nullptr;
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(style::space::xl);
    grid->setVerticalSpacing(style::space::s);
    const QFont head = style::font(style::type::small, QFont::DemiBold);
    const QString heads[] = {t("Sürüm", "Version"), t("Kullanıcı", "Users"), t("Çökme", "Crash"),
                             QStringLiteral("ANR")};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(parts::styled(heads[c], head, color::muted, false), 0, c);
    int row = 1;
    for (const VersionRates& v : versions) {
        auto* name = parts::styled(versionName(app, v.versionCode), style::font(style::type::body),
                                   color::text, false);
        name->setAccessibleName(name->text());
        grid->addWidget(name, row, 0);
        auto* users = parts::styled(v.users ? fmtInt(*v.users) : QStringLiteral("—"),
                                    style::figureFont(style::type::body), color::muted, false);
        grid->addWidget(users, row, 1);
        grid->addWidget(new RateText({v.crashRate, crashThreshold, style::font(style::type::body)}), row, 2);
        grid->addWidget(new RateText({v.anrRate, anrThreshold, style::font(style::type::body)}), row, 3);
        ++row;
    }
    grid->setColumnStretch(4, 1);
    auto* panel = new Panel(box, t("SÜRÜMLERE GÖRE (en yeni 5, kullanıcının fark ettiği)",
                                   "BY VERSION (newest 5, user-perceived)"));
    panel->setObjectName(QStringLiteral("versionRates"));
    return panel;
}

QString topErrorsTitle(const AppData& app, DateTime fetchedAt) {
    if (!app.issuesSince) return t("EN SIK HATALAR (son 24 saat)", "TOP ERRORS (last 24 hours)");
    const QString span =
        fmtDate(app.issuesSince->toLocal()) + QStringLiteral(" – ") + fmtDate(fetchedAt.toLocal());
    return t("EN SIK HATALAR (", "TOP ERRORS (") + span + QLatin1Char(')');
}

} // namespace veyra::app_page
