#include "ui/app_page/app_page_logic.h"

#include "l10n.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace veyra::app_page {

QString storePageUrl(const PlayApp& app, const Endpoints& endpoints) {
    const QString id = app.id.toQString();
    if (app.platform == StorePlatform::ios) {
        bool numeric = !id.isEmpty();
        for (QChar c : id)
            numeric = numeric && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!numeric) return {};
        return endpoints.appStore + QStringLiteral("/app/id") + id;
    }
    // Encoded as one value, so a package name can never add a parameter or change the path.
    return endpoints.playStore + QStringLiteral("/store/apps/details?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::vector<int> visibleReviews(const List<Review>& reviews, std::optional<int> stars, bool unansweredOnly,
                                const QSet<QString>* onlyIds) {
    std::vector<int> rows;
    rows.reserve(reviews.size());
    int row = 0;
    for (const auto& r : reviews) {
        if ((!stars || r.stars == *stars) && (!unansweredOnly || !r.reply) &&
            (!onlyIds || onlyIds->contains(r.id.toQString())))
            rows.push_back(row);
        ++row;
    }
    return rows;
}

bool canAnswer(const Review& review) {
    return !review.id.view().starts_with("report:");
}

QString reviewHistoryLine(const std::vector<ReviewVersion>& versions, const Review& current) {
    if (versions.empty()) return {};
    QStringList ratings;
    std::int64_t last = -1;
    auto addRating = [&](std::int64_t stars) {
        if (stars != last) ratings << QStringLiteral("★") + QString::number(stars);
        last = stars;
    };
    for (const ReviewVersion& v : versions)
        addRating(v.stars);
    addRating(current.stars);
    const ReviewVersion& before = versions.back();
    const bool afterReply = bool(before.reply);
    // A clock set back or a reordered feed must not say "-2 days".
    const std::int64_t days =
        std::max<std::int64_t>(0, (current.time.secsSinceEpoch() - before.time.secsSinceEpoch()) / 86400);
    const bool edited = ratings.size() == 1;
    const QString change = ratings.join(QStringLiteral(" → "));
    // Turkish puts the time first ("Yanıtından 3 gün sonra ★1 → ★4").
    const QString trWhat = edited ? QStringLiteral("düzenlendi") : change;
    const QString tr = days == 0 ? (afterReply ? QStringLiteral("Yanıtından sonra aynı gün ")
                                               : QStringLiteral("Aynı gün ")) +
                                       trWhat
                                 : (afterReply ? QStringLiteral("Yanıtından ") : QString()) +
                                       QString::number(days) + QStringLiteral(" gün sonra ") + trWhat;
    const QString when = days == 0   ? QStringLiteral("the same day")
                         : days == 1 ? QStringLiteral("1 day later")
                                     : QString::number(days) + QStringLiteral(" days later");
    const QString en = (edited ? QStringLiteral("Edited") : change) +
                       (afterReply ? QStringLiteral(" after your reply") : QString()) + QStringLiteral(", ") +
                       when;
    return t(tr, en);
}

} // namespace veyra::app_page
