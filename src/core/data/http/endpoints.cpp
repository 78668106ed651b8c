#include "data/http/endpoints.h"

#include "data/http/failure.h"

#include <boost/json.hpp>

namespace veyra {

namespace {

template <typename F> void forEachField(Endpoints& e, F&& f) {
    f("oauthAuthorize", e.oauthAuthorize);
    f("oauthToken", e.oauthToken);
    f("playReporting", e.playReporting);
    f("androidPublisher", e.androidPublisher);
    f("cloudStorage", e.cloudStorage);
    f("admob", e.admob);
    f("playStore", e.playStore);
    f("appStoreConnect", e.appStoreConnect);
    f("appStore", e.appStore);
    f("appStoreLookup", e.appStoreLookup);
    f("cloudConsole", e.cloudConsole);
    f("playConsole", e.playConsole);
    f("appStoreConnectWeb", e.appStoreConnectWeb);
    f("website", e.website);
}

} // namespace

Endpoints Endpoints::fromJson(const QByteArray& json) {
    boost::system::error_code ec;
    const boost::json::value v =
        boost::json::parse(boost::json::string_view(json.constData(), json.size()), ec);
    if (ec || !v.is_object()) throw FormatError(QStringLiteral("The endpoints file is not a JSON object."));
    const auto& obj = v.as_object();
    Endpoints e;
    forEachField(e, [&](const char* key, QString& field) {
        const auto* found = obj.if_contains(key);
        if (!found || found->is_null()) return;
        if (!found->is_string())
            throw FormatError(
                QStringLiteral("The endpoints value \"%1\" is not text.").arg(QLatin1String(key)));
        const auto& s = found->get_string();
        field = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    });
    return e;
}

QByteArray Endpoints::toJson() const {
    boost::json::object obj;
    Endpoints copy = *this;
    forEachField(copy, [&](const char* key, QString& field) { obj[key] = field.toStdString(); });
    const std::string text = boost::json::serialize(obj);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace veyra
