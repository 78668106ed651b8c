#pragma once

#include "ui/style/tokens.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QPainter;

namespace veyra {

// A card on the panel surface with a 1-pixel border and rounded corners. With a title, a
// header row (muted title, `trailing` at its right) sits above the child.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* child = nullptr, std::optional<QString> title = std::nullopt,
                   QWidget* trailing = nullptr, int padding = style::space::l, QWidget* parent = nullptr);

    // Replaces the child (the old one is deleted); null leaves the card empty.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    void setTitle(std::optional<QString> title);
    std::optional<QString> title() const { return title_; }
    void setTrailing(QWidget* trailing);
    void setPadding(int padding);
    // A card that asks for attention: a wash and a border of `tint` over the surface.
    void setTint(std::optional<QColor> tint);

    // The card's surface and border, for painted widgets that look like a panel.
    static void paintCard(QPainter& painter, const QRectF& rect, std::optional<QColor> tint = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    QGridLayout* grid_;
    QLabel* titleLabel_;
    QWidget* child_ = nullptr;
    QWidget* trailing_ = nullptr;
    std::optional<QString> title_;
    std::optional<QColor> tint_;
};

} // namespace veyra
