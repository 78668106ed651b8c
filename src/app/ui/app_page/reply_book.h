#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace veyra::app_page {

// Replies in flight and texts of replies that failed, for the whole process: a page may be
// rebuilt (another app opened and this one again) while a reply is still being sent, and the
// user's text must survive a failure either way.
class ReplyBook : public QObject {
    Q_OBJECT
public:
    static ReplyBook& instance();

    // False when this review already has a reply on its way (the second click of a double one).
    bool begin(const QString& appId, const QString& reviewId);
    void end(const QString& appId, const QString& reviewId);
    bool isSending(const QString& appId, const QString& reviewId) const;

    QString draft(const QString& appId, const QString& reviewId) const;
    void keepDraft(const QString& appId, const QString& reviewId, const QString& text);
    void dropDraft(const QString& appId, const QString& reviewId);

    // A reply published during this run, for the reviews shown from the history: the snapshot
    // records replies only to the reviews it holds.
    void published(const QString& appId, const QString& reviewId, const QString& text);
    std::optional<QString> published(const QString& appId, const QString& reviewId) const;

Q_SIGNALS:
    void sendingChanged(const QString& appId);

private:
    static QString key(const QString& appId, const QString& reviewId) { return appId + QChar(0) + reviewId; }
    QSet<QString> sending_;
    QHash<QString, QString> drafts_;
    QHash<QString, QString> published_;
};

} // namespace veyra::app_page
