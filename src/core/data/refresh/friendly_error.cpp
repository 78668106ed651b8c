#include "data/refresh/friendly_error.h"

#include "data/http/failure.h"
#include "data/http/google_api.h"
#include "data/http/http_client.h"
#include "l10n.h"

namespace veyra {

namespace {

QString explain(const QString& text, bool connection) {
    // Plain substring tests on the whole text, in this order: a Google message about a
    // disabled API often carries "403" too, and must read as the disabled API.
    if (text.contains(QLatin1String("has not been used in project")) ||
        text.contains(QLatin1String("is disabled")))
        return t("Bu API Google Cloud projende açık değil. Kurulum rehberindeki API listesinden aç. (",
                 "This API isn't enabled in your Google Cloud project. Enable it from the API list in the "
                 "setup guide. (") +
               text + QLatin1Char(')');
    if (text.contains(QLatin1String("403")) || text.contains(QLatin1String("PERMISSION_DENIED")))
        return t("Yetki yok: hesabın bu veriye erişimi yok ya da izin verilmedi. (",
                 "No permission: your account can't access this data or access wasn't granted. (") +
               text + QLatin1Char(')');
    if (connection || text.contains(QLatin1String("SocketException")) ||
        text.contains(QLatin1String("Failed host lookup")))
        return t("Bağlantı hatası, yenilemeyi dene. (", "Connection error, try refreshing. (") + text +
               QLatin1Char(')');
    return text;
}

} // namespace

QString friendlyError(const std::exception& e) {
    return explain(failureText(e), dynamic_cast<const ConnectionError*>(&e) != nullptr);
}

QString friendlyError(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return friendlyError(ex);
    } catch (...) {
        return failureText(e);
    }
}

std::optional<int> failureStatus(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& ex) {
        return ex.status();
    } catch (const GoogleRequestError& ex) {
        return ex.status();
    } catch (const HttpStatusError& ex) {
        return ex.status();
    } catch (const ConnectionError& ex) {
        // A client we closed ourselves (sign-out during a refresh) will not come back, and a
        // refused redirect would only be refused again.
        if (ex.kind() == ConnectionError::Kind::closed || ex.kind() == ConnectionError::Kind::redirectRefused)
            return std::nullopt;
        return 503;
    } catch (...) {
        return std::nullopt;
    }
}

bool unreachable(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ConnectionError& ex) {
        return ex.kind() == ConnectionError::Kind::refused || ex.kind() == ConnectionError::Kind::hostLookup;
    } catch (...) {
        return false;
    }
}

bool timedOut(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ConnectionError& ex) {
        return ex.kind() == ConnectionError::Kind::timeout;
    } catch (...) {
        return false;
    }
}

} // namespace veyra
