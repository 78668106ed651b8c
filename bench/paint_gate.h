#pragma once
// One paint per measured frame for the window benches.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace veyra::bench {

// Holds back the window's paint requests while a change settles, so a frame paints exactly
// once, at its end, and the part before painting holds no paint.
class PaintGate : public QObject {
public:
    explicit PaintGate(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintGate() override { qApp->removeEventFilter(this); }

    // Delivers pending events (layouts, polish, queued calls) until none are left, holding back
    // paint requests; then paints what they asked for, once. Returns the paints of the frame.
    // `done`, when given, must also hold before the paint (a list laid out over many turns).
    int settleThenPaint(const std::function<void()>& betweenSettleAndPaint = {},
                        const std::function<bool()>& done = {}) {
        holding_ = true;
        turns_ = 0;
        QElapsedTimer waited;
        waited.start();
        for (;; ++turns_) {
            delivered_ = 0;
            QCoreApplication::processEvents();
            if (delivered_ == 0 && (!done || done())) break;
            if (waited.elapsed() > 120000)
                std::fprintf(stderr, "bench: the change never settled\n"), std::exit(1);
        }
        holding_ = false;
        if (betweenSettleAndPaint) betweenSettleAndPaint();
        paints_ = 0;
        if (held_) {
            held_ = false;
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&window_, &request);
        }
        return paints_;
    }
    // Event-loop turns the last settle took.
    int turns() const { return turns_; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint && receiver->isWidgetType()) ++paints_;
        if (!holding_) return false;
        if (event->type() == QEvent::UpdateRequest) {
            held_ = true;
            return true;
        }
        if (event->type() == QEvent::Paint) {
            std::fprintf(stderr, "bench: a paint of %s \"%s\" before the frame's end\n",
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()));
            std::exit(1);
        }
        ++delivered_;
        return false;
    }

private:
    QWidget& window_;
    bool holding_ = false, held_ = false;
    int delivered_ = 0, paints_ = 0, turns_ = 0;
};

} // namespace veyra::bench
