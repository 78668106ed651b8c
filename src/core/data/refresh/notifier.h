#pragma once

#include "data/refresh/alerts.h"
#include "platform/services.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace veyra {

// Posts alerts as desktop notifications. Posts nothing until init() found the service.
// Always held by shared_ptr: a call keeps the notifier alive until it ends.
class SystemNotifier : public std::enable_shared_from_this<SystemNotifier> {
public:
    explicit SystemNotifier(std::shared_ptr<Notifications> service) : service_(std::move(service)) {}

    // Prepares the service; any failure just leaves notifications off.
    QCoro::Task<> init();
    // Posts the alerts one after the other; more than 4 become the first 3 and a summary.
    // Failures of the service pass on; what was posted stays.
    QCoro::Task<> show(std::vector<Alert> alerts);

    bool enabled() const { return enabled_; }
    // Called with the app a clicked notification is about.
    void setOpenApp(std::function<void(const QString& appId)> open);
    int nextId() const { return nextId_; }

    // The alerts as posted: more than 4 collapse to the first 3 and a summary.
    static std::vector<Alert> collapse(std::vector<Alert> alerts);
    // The text with every control character as a space.
    static QString oneLine(QString text);

private:
    std::shared_ptr<Notifications> service_;
    bool enabled_ = false;
    int nextId_ = 0;
    QHash<int, QString> apps_; // posted id -> the app it is about
    std::function<void(const QString&)> open_;
};

} // namespace veyra
