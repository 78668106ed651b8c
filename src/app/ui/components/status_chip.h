#pragma once

#include "data/model/models.h"
#include "ui/components/drawn_text.h"

#include <QTimer>
#include <QWidget>

namespace veyra {

// The status pill: icon and label in the status colour on a 14 % fill with a 35 % outline.
// The compact form is for tables and cards. Hovering shows the status's help.
class StatusChip : public QWidget, public DrawsTexts {
    Q_OBJECT
public:
    explicit StatusChip(AppStatus status, bool compact, QWidget* parent = nullptr);
    void setStatus(AppStatus status);
    AppStatus status() const { return status_; }
    bool compact() const { return compact_; }
    int helpDelayMs() const { return helpTimer_.interval(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The chip drawn into `rect`, for delegates that paint rows instead of holding widgets.
    // `base` is the font the label's size and weight are applied to: measure with the same one.
    static void paint(QPainter& p, const QRect& rect, AppStatus status, bool compact, const QFont& base);
    static QSize sizeFor(const QFont& base, AppStatus status, bool compact);
    // The label as drawn in a chip of `rect`.
    static DrawnText label(const QRect& rect, AppStatus status, bool compact, const QFont& base);
    std::vector<DrawnText> drawnTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateTexts();
    QRect chipRect() const;

    AppStatus status_;
    bool compact_;
    QTimer helpTimer_;
};

} // namespace veyra
