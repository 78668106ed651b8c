#pragma once

#include <QAbstractButton>

namespace veyra {

// An on/off switch, painted: a rounded track with a knob, green when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace veyra
