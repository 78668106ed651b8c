#pragma once

#include <QPointer>
#include <QQueue>
#include <QString>
#include <QWidget>

class QTimer;

namespace veyra {

// The window's transient-message area: one message at a time at the bottom centre of its
// parent, queued, each shown for its duration. Plain text.
class ToastArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int normalMs = 3000;
    static constexpr int shortMs = 1000; // "Copied: …"

    // Covers `window` (transparent to the mouse) and follows its size.
    explicit ToastArea(QWidget* window);
    void show(const QString& text, int ms = normalMs);
    // The message on screen now; empty when none.
    QString current() const { return current_; }

    // The area of the window `w` is in, if it has one.
    static ToastArea* of(const QWidget* w);
    // Shows `text` in the area of `w`'s window; false when there is none.
    static bool post(const QWidget* w, const QString& text, int ms = normalMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void next();

    struct Item {
        QString text;
        int ms;
    };
    QQueue<Item> queue_;
    QString current_;
    QTimer* timer_;
};

} // namespace veyra
