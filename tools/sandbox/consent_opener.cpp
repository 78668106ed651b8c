/*
 * Stands in for a browser: open sends a GET to the configured authorization address and passes any
 * other web URL to the print callback, while showFolder prints local folder URLs. consents counts
 * the GETs sent.
 */
#include "sandbox/consent_opener.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace veyra::sandbox {

ConsentOpener::ConsentOpener(QString authorizeUrl, std::function<void(const QString&)> print)
    : authorizeUrl_(std::move(authorizeUrl)), print_(std::move(print)),
      manager_(new QNetworkAccessManager(this)) {
    // Redirects are followed automatically, except a step from HTTPS down to HTTP.
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ConsentOpener::~ConsentOpener() = default;

bool ConsentOpener::open(const QString& url) {
    if (!isWebUrl(url)) return false;
    const QUrl target(url);
    // Query and fragment are removed before the comparison, so any parameters on the authorization
    // address still count as a match.
    if (target.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) != QUrl(authorizeUrl_)) {
        if (print_) print_(url);
        return true;
    }
    ++consents_;
    // The reply is read by nobody: reaching the listener is all a browser would do.
    QNetworkReply* reply = manager_->get(QNetworkRequest(target));
    // deleteLater on finished frees each reply, since nothing else keeps it.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return true;
}

bool ConsentOpener::showFolder(const QString& folderUrl) {
    if (!isLocalFolderUrl(folderUrl)) return false;
    if (print_) print_(folderUrl);
    return true;
}

} // namespace veyra::sandbox
