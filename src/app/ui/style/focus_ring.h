#pragma once

#include <QPointer>
#include <QWidget>

class QApplication;

namespace veyra::style {

// The keyboard focus ring: one outline in the focus colour around whichever control has focus,
// shown once focus moved by keyboard (Tab, Backtab, a shortcut) and hidden after a click moves it,
// so it never reads as the "picked" look of a checked control. It is drawn above the window's
// other children and kept inside the areas that clip the control, so a control that fills a
// scroll area still shows it.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Follows focus in every window of the application (once; later calls do nothing).
    static void install(QApplication& app);
    // The ring shown in `window`, if any; for tests.
    static FocusRing* of(const QWidget* window);

    QWidget* target() const { return target_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FocusWatch;
    explicit FocusRing(QWidget* window);
    static FocusRing* ensure(QWidget* window);
    void follow(QWidget* target);
    void place();
    void unwatch();

    QPointer<QWidget> target_;
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace veyra::style
