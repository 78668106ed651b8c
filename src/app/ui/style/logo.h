#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace veyra::style {

// Veyra's logo: a rounded square in the theme colours holding a V drawn as a rising line chart.
void paintLogo(QPainter& painter, const QRectF& rect);
// The logo at `pixels` square (transparent corners).
QImage logoImage(int pixels);
// The window icon: the logo painted at whatever size is asked for.
QIcon logoIcon();

} // namespace veyra::style
