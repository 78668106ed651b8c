#pragma once

#include "platform/services.h"

#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace veyra::sandbox {

// A URL opener for runs without a browser: the Google authorization address is requested
// over HTTP and its redirect followed, so the consent lands at the program's own loopback
// listener; every other address is handed to `print`.
class ConsentOpener final : public QObject, public UrlOpener {
    Q_OBJECT
public:
    ConsentOpener(QString authorizeUrl, std::function<void(const QString&)> print);
    ~ConsentOpener() override;

    bool open(const QString& url) override;
    bool showFolder(const QString& folderUrl) override;
    int consents() const { return consents_; }

private:
    QString authorizeUrl_;
    std::function<void(const QString&)> print_;
    QNetworkAccessManager* manager_;
    int consents_ = 0;
};

} // namespace veyra::sandbox
