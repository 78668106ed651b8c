#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace veyra {

// An image of the shared loader for painted rows and cards, scaled to cover `pixels` (device
// pixels): at once when it is in memory, else a null image now and a repaint of `view` once it
// has arrived.
QImage pictureFor(const QString& url, QSize pixels, QWidget* view);

} // namespace veyra
