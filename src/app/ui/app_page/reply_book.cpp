#include "ui/app_page/reply_book.h"

namespace veyra::app_page {

ReplyBook& ReplyBook::instance() {
    static ReplyBook book;
    return book;
}

bool ReplyBook::begin(const QString& appId, const QString& reviewId) {
    const QString k = key(appId, reviewId);
    if (sending_.contains(k)) return false;
    sending_.insert(k);
    Q_EMIT sendingChanged(appId);
    return true;
}

void ReplyBook::end(const QString& appId, const QString& reviewId) {
    if (sending_.remove(key(appId, reviewId))) Q_EMIT sendingChanged(appId);
}

bool ReplyBook::isSending(const QString& appId, const QString& reviewId) const {
    return sending_.contains(key(appId, reviewId));
}

QString ReplyBook::draft(const QString& appId, const QString& reviewId) const {
    return drafts_.value(key(appId, reviewId));
}

void ReplyBook::keepDraft(const QString& appId, const QString& reviewId, const QString& text) {
    drafts_.insert(key(appId, reviewId), text);
}

void ReplyBook::dropDraft(const QString& appId, const QString& reviewId) {
    drafts_.remove(key(appId, reviewId));
}

void ReplyBook::published(const QString& appId, const QString& reviewId, const QString& text) {
    published_.insert(key(appId, reviewId), text);
}

std::optional<QString> ReplyBook::published(const QString& appId, const QString& reviewId) const {
    const auto it = published_.constFind(key(appId, reviewId));
    return it == published_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

} // namespace veyra::app_page
