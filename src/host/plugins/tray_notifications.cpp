#include "plugins/tray_notifications.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace veyra::host {

TrayNotifications::TrayNotifications() = default;

TrayNotifications::~TrayNotifications() {
    delete tray_;
}

QCoro::Task<bool> TrayNotifications::initialize() {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) co_return false;
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QApplication::windowIcon());
        // The tray shows one message at a time: a click is about the last one.
        QObject::connect(tray_, &QSystemTrayIcon::messageClicked, tray_, [this] {
            if (activated_ && last_ >= 0) activated_(last_);
        });
        tray_->show();
    }
    co_return true;
}

// These platforms ask the user themselves the first time a message is shown.
QCoro::Task<bool> TrayNotifications::requestPermission() {
    co_return tray_ != nullptr;
}

QCoro::Task<> TrayNotifications::post(int id, QString title, QString body) {
    last_ = id;
    if (tray_) tray_->showMessage(title, body, QSystemTrayIcon::Information);
    co_return;
}

} // namespace veyra::host
