#include "ui/app_page/app_page_logic.h"

#include <QUrl>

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

std::vector<int> visibleReviews(const List<Review>& reviews, std::optional<int> stars, bool unansweredOnly) {
    std::vector<int> rows;
    rows.reserve(reviews.size());
    int row = 0;
    for (const auto& r : reviews) {
        if ((!stars || r.stars == *stars) && (!unansweredOnly || !r.reply)) rows.push_back(row);
        ++row;
    }
    return rows;
}

} // namespace veyra::app_page
