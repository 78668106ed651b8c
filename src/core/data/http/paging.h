#pragma once

#include "data/http/failure.h"

#include <QSet>
#include <QString>

namespace veyra {

// The page tokens of one listing. A server that sends a token again, or pages on past
// maxPages, would keep the listing going for ever: the listing fails instead.
class PageTokens {
public:
    static constexpr int maxPages = 1000;

    // Takes the token of the next page before it is asked for; FormatError when that
    // token came before or the listing would pass maxPages.
    void next(const QString& token);

private:
    QSet<QString> seen_;
    int pages_ = 1;
};

} // namespace veyra
