#pragma once

#include "data/model/models.h"

#include <QTimer>
#include <QWidget>

namespace veyra {

// The status pill: icon and label in the status colour on a 14 % fill with a 35 % outline.
// The compact form is for tables and cards. Hovering shows the status's help.
class StatusChip : public QWidget {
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
    static void paint(QPainter& p, const QRect& rect, AppStatus status, bool compact);
    static QSize sizeFor(const QFont& base, AppStatus status, bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateTexts();

    AppStatus status_;
    bool compact_;
    QTimer helpTimer_;
};

} // namespace veyra
