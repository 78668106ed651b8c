#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace veyra::test {

// How many pixels of the image are within `tolerance` of `c` in each channel.
inline int pixelsNear(const QImage& image, const QColor& c, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
                std::abs(p.blue() - c.blue()) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace veyra::test
