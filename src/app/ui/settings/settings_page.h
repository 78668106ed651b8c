#pragma once

#include "data/http/endpoints.h"
#include "platform/services.h"
#include "state/dashboard_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace veyra {

class BucketEditor;
class Controller;
class ToggleSwitch;

// The App Store section: a key form, or the connected row with "Disconnect". The form's
// fields, chosen file, busy flag and error live only as long as the section.
class AppStoreSection : public QWidget {
    Q_OBJECT
public:
    AppStoreSection(Controller* controller, PlatformRegistry platform, Endpoints endpoints,
                    QWidget* parent = nullptr);
    void follow(const DashboardState& state);

    QString error() const;
    QString chosenFileName() const { return fileName_; }
    bool busy() const { return busy_; }

    // Chooses the key file (the host's dialog), then reads it within its size limit.
    QCoro::Task<> pickP8();
    QCoro::Task<> connectKey();
    // Asks, removes the key, and offers to put it back.
    QCoro::Task<> disconnectKey(QPointer<QWidget> trigger);
    QCoro::Task<> undoDisconnect(QPointer<QWidget> trigger);

private:
    void setError(const QString& text);
    void setBusy(bool busy);
    void clearForm();
    QCoro::Task<> undoAction();

    Controller* controller_;
    PlatformRegistry platform_;
    Endpoints endpoints_;
    QVBoxLayout* forms_;
    QWidget* form_;
    QWidget* connected_;
    QWidget* undo_;
    QLineEdit* issuer_;
    QLineEdit* keyId_;
    QLineEdit* vendor_;
    QPushButton* pick_;
    QPushButton* connect_;
    QLabel* error_;
    std::optional<QString> p8_; // the chosen key's text, kept only here and in "asc.json"
    QString fileName_;
    QString autoKeyId_; // the Key ID filled in from the chosen file's name
    bool busy_ = false;
};

// Settings, pushed over the shell. It keeps no settings of its own: every control shows the
// controller's state and every change goes straight to the controller.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(Controller* controller, PlatformRegistry platform, Endpoints endpoints,
                 QWidget* parent = nullptr);

Q_SIGNALS:
    // The back control, Escape, and the two account buttons (which close the page first).
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow(const DashboardState& state);
    // One builder a part of the page, top to bottom.
    QWidget* titleBar();
    QWidget* languageSection();
    QWidget* bucketsSection();
    QWidget* publishingSection();
    QWidget* notificationsSection();
    QWidget* accountSection();
    QWidget* aboutSection();
    QWidget* section(const QString& title, QWidget* child);
    void open(const QString& url);
    QCoro::Task<> run(QCoro::Task<> action);
    // Asks first; on yes closes the page and runs the action.
    QCoro::Task<> confirmThen(QString title, QString text, QString label,
                              std::function<QCoro::Task<>()> action);

    Controller* controller_;
    PlatformRegistry platform_;
    Endpoints endpoints_;
    QButtonGroup* language_;
    BucketEditor* buckets_;
    AppStoreSection* appStore_;
    ToggleSwitch* readConsole_;
    ToggleSwitch* notifications_;
    QLabel* noNotifications_;
    QLabel* keptAside_;
};

} // namespace veyra
