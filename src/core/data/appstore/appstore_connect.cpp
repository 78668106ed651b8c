#include "data/appstore/appstore_connect.h"

#include "data/appstore/asc_token.h"
#include "l10n.h"

#include <memory>

namespace veyra {

QCoro::Task<std::optional<QString>> checkAppStoreKey(AppStoreApiFactory factory, AscCredentials key) {
    // A key file that cannot be read is reported before anything is sent.
    try {
        ascToken(key);
    } catch (const FormatError& e) {
        co_return e.text();
    }
    std::optional<QString> message;
    {
        const std::unique_ptr<AppStoreApi> api = factory(key);
        try {
            auto listing = api->apps();
            co_await listing;
        } catch (const AscError& e) {
            message =
                e.status() == 401
                    ? t("Apple anahtarı reddetti: Issuer ID, Key ID ve .p8 dosyasının aynı anahtara ait "
                        "olduğunu kontrol et.",
                        "Apple rejected the key: check that the Issuer ID, Key ID and .p8 file belong to "
                        "the same key.")
                    : e.text();
        } catch (const std::exception& e) {
            message = t("App Store Connect'e ulaşılamadı. (", "Couldn't reach App Store Connect. (") +
                      failureText(e) + QLatin1Char(')');
        }
    }
    co_return message;
}

QCoro::Task<> replyOnAppStore(AppStoreApiFactory factory, AscCredentials key, QString reviewId,
                              QString text) {
    const std::unique_ptr<AppStoreApi> api = factory(key);
    auto publishing = api->reply(std::move(reviewId), std::move(text));
    co_await publishing;
}

} // namespace veyra
