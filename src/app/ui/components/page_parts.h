#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QButtonGroup;
class QColor;
class QFont;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace veyra::parts {

// Small building blocks shared by the interim pages. Every label is plain text: titles,
// messages and error texts may come from outside.
QLabel* label(const QString& text);
// One line of plain text, without wrapping.
QLabel* plainLine(const QString& text = {});
QLabel* title(const QString& text);
// Plain text in a given font and colour, wrapping unless told not to.
QLabel* styled(const QString& text, const QFont& font, const QColor& colour, bool wrap = true);
QLabel* muted(const QString& text);
// Red, hidden while there is nothing to say.
QLabel* errorLabel();
void showError(QLabel* label, const std::optional<QString>& message);

// The message line of a page: the controller's message, or a failure of the page's own work
// (reading a file, an action that failed) until the controller announces another message.
class MessageLine {
public:
    MessageLine();
    QLabel* label() const { return label_; }
    void follow(const std::optional<QString>& stateMessage);
    void fail(QString text);
    void clearOwn();

private:
    void show();

    QLabel* label_;
    std::optional<QString> state_;
    std::optional<QString> own_;
};
// A borderless text button in the link colour, for secondary actions.
QPushButton* linkButton(const QString& text);
QProgressBar* busyBar(int width);
// Tab meets a group of exclusive buttons once, at the one that last had the focus (Qt's rule):
// make that the checked one. Call after the checked button changes.
void tabToChecked(QButtonGroup* group);
// A page whose content is a centred column of at most `maxWidth`; returns the column.
QVBoxLayout* centredColumn(QWidget* page, int maxWidth);

// Runs a controller action started by a button. A failure the controller passes on goes to
// `failed` (while `owner` still exists) instead of being lost with the task.
QCoro::Task<> runAction(QCoro::Task<> action, QPointer<QObject> owner, std::function<void(QString)> failed);

} // namespace veyra::parts
