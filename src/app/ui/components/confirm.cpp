/*
 * Asks a yes-or-no question through a window-modal message box and lets a coroutine await the
 * answer without blocking. DialogEnd turns either the box finishing or the box being destroyed
 * into one ended signal. confirm awaits that signal, then reads which button was clicked while the
 * box still exists.
 */
#include "ui/components/confirm.h"

#include "l10n.h"

#include <QCoro/QCoroSignal>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace veyra {

DialogEnd::DialogEnd(QDialog* dialog) {
    connect(dialog, &QDialog::finished, this, &DialogEnd::ended);
    connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT ended(QDialog::Rejected); });
}

QCoro::Task<bool> confirm(QPointer<QWidget> parent, QString title, QString text, QString confirmLabel) {
    // With no parent there is no window to ask in, so the answer is no.
    if (!parent) co_return false;
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("confirmDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* yes = box->addButton(confirmLabel, QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("confirmButton"));
    QPushButton* no = box->addButton(t("Vazgeç", "Cancel"), QMessageBox::RejectRole);
    no->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    auto end = std::make_unique<DialogEnd>(box);
    box->open();
    auto ended = qCoro(end.get(), &DialogEnd::ended);
    co_await ended;
    // The box is gone if it was destroyed while waiting, for example with its parent; that counts
    // as not confirmed.
    if (!box) co_return false;
    const bool confirmed = box->clickedButton() == yes;
    box->deleteLater();
    co_return confirmed;
}

} // namespace veyra
