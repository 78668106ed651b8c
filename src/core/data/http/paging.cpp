#include "data/http/paging.h"

#include "l10n.h"

namespace veyra {

void PageTokens::next(const QString& token) {
    if (seen_.contains(token))
        throw FormatError(t("Liste sayfaları döngüye girdi: sunucu aynı sayfa belirtecini yeniden gönderdi.",
                            "The listing loops: the server sent the same page token again."));
    if (pages_ >= maxPages)
        throw FormatError(t("Liste 1000 sayfayı aştı; okuma durduruldu.",
                            "The listing ran past 1,000 pages; reading stopped."));
    seen_.insert(token);
    ++pages_;
}

} // namespace veyra
