#include "search.h"

#include "data/history/history.h"
#include "data/repository.h"
#include "data/store/local_files.h"

#include <QDir>
#include <boost/json.hpp>

namespace veyra::dev {

QCoro::Task<int> searchOnce(SearchOptions options, Say out, Say error) {
    try {
        if (!QDir(options.dataDir).exists())
            throw FileError(QStringLiteral("No such directory: ") + options.dataDir);
        auto opening = LocalFiles::openAt(options.dataDir);
        auto files = co_await opening;
        auto repository = std::make_shared<Repository>(files);
        auto reading = repository->cached();
        const SnapshotPtr cached = co_await reading;
        auto history = std::make_shared<History>(options.dataDir, [cached] { return cached; });
        ReviewSearch query;
        query.text = options.text;
        query.stars = options.stars;
        query.appId = options.appId;
        query.limit = options.limit;
        auto searching = history->search(query);
        const std::vector<FoundReview> found = co_await searching;
        for (const FoundReview& f : found) {
            boost::json::object line;
            line["app"] = f.appId.view();
            line["review"] = f.review.id.view();
            line["stars"] = f.review.stars;
            line["time"] = f.review.time.toIso();
            line["text"] = f.review.text.view();
            out(QString::fromStdString(boost::json::serialize(line)));
        }
        co_return 0;
    } catch (const std::exception& e) {
        error(failureText(e));
        co_return 1;
    }
}

} // namespace veyra::dev
