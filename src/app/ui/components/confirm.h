#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

namespace veyra {

// Ends with the dialog's result, or Rejected when the dialog is destroyed first (its page
// went away), so an awaiting coroutine never waits forever.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    explicit DialogEnd(QDialog* dialog);
Q_SIGNALS:
    void ended(int result);
};

// Asks before an action that cannot be taken back, without blocking the window (a window-modal
// message box, "confirmDialog"; its confirming button is "confirmButton"). Cancel is the
// default. True when the user confirmed.
QCoro::Task<bool> confirm(QPointer<QWidget> parent, QString title, QString text, QString confirmLabel);

} // namespace veyra
