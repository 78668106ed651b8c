#include "data/refresh/notifier.h"

#include "l10n.h"

namespace veyra {

void SystemNotifier::setOpenApp(std::function<void(const QString&)> open) {
    open_ = std::move(open);
    if (!service_) return;
    // The service outlives no notifier: it is owned beside it and told to stop at destruction.
    std::weak_ptr<SystemNotifier> weak = weak_from_this();
    service_->setActivated([weak](int id) {
        const auto self = weak.lock();
        if (!self || !self->open_) return;
        if (const auto it = self->apps_.constFind(id); it != self->apps_.constEnd()) self->open_(*it);
    });
}

QCoro::Task<> SystemNotifier::init() {
    const auto self = shared_from_this();
    enabled_ = false;
    if (!service_) co_return;
    try {
        auto initializing = service_->initialize();
        enabled_ = co_await initializing;
    } catch (...) {
        enabled_ = false;
    }
}

std::vector<Alert> SystemNotifier::collapse(std::vector<Alert> alerts) {
    if (alerts.size() <= 4) return alerts;
    const QString more = QString::number(alerts.size() - 3);
    alerts.resize(3);
    alerts.push_back(Alert{t(QStringLiteral("+") + more + QStringLiteral(" değişiklik daha"),
                             QStringLiteral("+") + more + QStringLiteral(" more changes")),
                           t("Ayrıntılar Veyra'da.", "Details in Veyra."), std::nullopt});
    return alerts;
}

QString SystemNotifier::oneLine(QString text) {
    // Review texts and titles come from outside: a tab or a line break shows raw in a bubble.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

QCoro::Task<> SystemNotifier::show(std::vector<Alert> alerts) {
    const auto self = shared_from_this();
    if (!enabled_ || alerts.empty()) co_return;
    auto asking = service_->requestPermission();
    const bool permitted = co_await asking;
    if (!permitted) co_return;
    for (const Alert& alert : collapse(std::move(alerts))) {
        const int id = nextId_++;
        if (alert.appId) apps_.insert(id, *alert.appId);
        auto posting = service_->post(id, oneLine(alert.title), oneLine(alert.body));
        co_await posting;
    }
}

} // namespace veyra
