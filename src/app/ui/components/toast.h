#pragma once

#include <QPointer>
#include <QQueue>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QTimer;

namespace veyra {

// A button a toast may carry ("Show in folder"); `run` is called on click, then the toast goes.
struct ToastAction {
    QString label;
    std::function<void()> run;
};

// The window's transient-message area: one message at a time at the bottom centre of its
// parent, queued, each shown for its duration. Plain text. The area covers the message box
// only; a message without an action lets the mouse through, one with an action takes clicks
// (and Tab) on its button and waits while the pointer is over it.
class ToastArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int normalMs = 3000;
    static constexpr int shortMs = 1000;  // "Copied: …"
    static constexpr int actionMs = 8000; // time to reach the button

    // Follows the bottom of `window` as it resizes.
    explicit ToastArea(QWidget* window);
    void show(const QString& text, int ms = normalMs, std::optional<ToastAction> action = std::nullopt);
    // The message on screen now; empty when none.
    QString current() const { return current_; }

    // The area of the window `w` is in, if it has one.
    static ToastArea* of(const QWidget* w);
    // Shows `text` in the area of `w`'s window; false when there is none.
    static bool post(const QWidget* w, const QString& text, int ms = normalMs,
                     std::optional<ToastAction> action = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void next();
    void place();
    void runAction();

    struct Item {
        QString text;
        int ms;
        std::optional<ToastAction> action;
    };
    QQueue<Item> queue_;
    QString current_;
    std::optional<ToastAction> action_;
    QTimer* timer_;
    QPushButton* button_;
    int remainingMs_ = 0;
};

} // namespace veyra
