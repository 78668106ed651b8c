#pragma once

#include "platform/services.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

namespace veyra::test {

// A browser driven by the test: it loads the authorization URL from the fake server
// and follows its redirect back to the loopback listener with real HTTP requests,
// keeping every page it was shown. `prelude` may first send other requests to the
// listener (a forged redirect, say), built from the authorization request's query.
class ScriptedBrowser final : public UrlOpener {
public:
    struct Page {
        QUrl url;
        int status = 0; // 0: no HTTP answer
        QByteArray contentType;
        QByteArray body;
    };

    std::function<QList<QUrlQuery>(const QUrlQuery& authorize)> prelude;
    QList<QUrl> opened;
    QList<Page> pages;
    bool finished = false;

    ~ScriptedBrowser() override {
        // A visit still waiting on a request would leave its coroutine frame behind:
        // abort what is pending (each abort resumes the visit at once) until it ends.
        for (int i = 0; i < 10 && !finished; ++i) {
            const auto pending = nam_.findChildren<QNetworkReply*>();
            if (pending.isEmpty()) break;
            for (QNetworkReply* r : pending)
                if (r->isRunning()) r->abort();
        }
    }

    bool open(const QString& url) override {
        const QUrl target(url);
        opened << target;
        QTimer::singleShot(0, &nam_, [this, target] { visit(target); });
        return true;
    }

    QCoro::Task<Page> get(QUrl url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = nam_.get(request);
        co_await reply;
        Page page{reply->url(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
        reply->deleteLater();
        co_return page;
    }

private:
    QCoro::Task<> visit(QUrl authorizeUrl) {
        const QUrlQuery authorize(authorizeUrl);
        if (prelude) {
            const QUrl redirect(authorize.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            for (const QUrlQuery& query : prelude(authorize)) {
                QUrl target = redirect;
                target.setQuery(query);
                pages << co_await get(target);
            }
        }
        pages << co_await get(authorizeUrl);
        finished = true;
    }

    QNetworkAccessManager nam_;
};

} // namespace veyra::test
