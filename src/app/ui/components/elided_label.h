#pragma once

#include "ui/components/drawn_text.h"

#include <QLabel>

namespace veyra {

// A one-line plain text that gives way to what stands beside it: shortened with an ellipsis
// when narrower than its text (titles, names), never cut mid-letter.
class ElidedLabel : public QLabel, public DrawsTexts {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    std::vector<DrawnText> drawnTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace veyra
