/*
 * Turns a key into a repeatable PNG picture and turns a size-option string into pixel dimensions.
 * artworkPng hashes the key with stableHash and hands the hash to paintIcon or paintFeature, which
 * take hue, emblem and layout choices from different shifts of the same 32-bit value, so one key
 * gives the same design at any size. sizeFromOptions reads dash-separated letter-number parts
 * through side, which caps each number at maxSide, and derives a missing side from the natural
 * aspect ratio.
 */
#include "sandbox/artwork.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veyra::sandbox {

namespace {

// Upper bound in pixels shared by side and the clamp in sizeFromOptions, so a request such as
// w99999 yields 2048.
constexpr int maxSide = 2048;

// FNV-1a over the key's UTF-8: stable across runs and platforms.
std::uint32_t stableHash(const QString& key) {
    std::uint32_t h = 2166136261u;
    for (char c : key.toUtf8()) {
        // The byte goes through uint8_t because char may be signed, and a non-ASCII byte would
        // otherwise sign-extend and change the hash.
        h ^= std::uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

std::optional<int> side(const QString& digits) {
    bool ok = false;
    const int n = digits.toInt(&ok);
    // toInt fails on non-digits and on overflow; together with the zero and negative check, "0",
    // "12x" and "-5" all give nullopt.
    if (!ok || n <= 0) return std::nullopt;
    return std::min(n, maxSide);
}

void paintIcon(QPainter& p, const QRectF& r, std::uint32_t h) {
    // The second gradient stop is 50 degrees further round the hue wheel and wraps, so hue 340
    // pairs with 30.
    const int hue = int(h % 360);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, QColor::fromHsv(hue, 170, 235));
    bg.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 200, 140));
    p.fillRect(r, bg);
    // Shapes scale with the shorter side, so they stay inside wide or tall images.
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(c + QPointF(s * 0.22, -s * 0.25), s * 0.38, s * 0.38);
    p.setBrush(QColor(255, 255, 255, 235));
    // The emblem comes from the hash shifted right by 9, one of three cases.
    switch ((h >> 9) % 3) {
    case 0: { // a play triangle
        QPainterPath path;
        path.moveTo(c + QPointF(-s * 0.16, -s * 0.22));
        path.lineTo(c + QPointF(s * 0.24, 0));
        path.lineTo(c + QPointF(-s * 0.16, s * 0.22));
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case 1: // a ring around a dot
        // The ring is a stroked outline 0.07 of the shorter side wide; pen and brush are then
        // swapped back so the centre dot is filled, not outlined.
        p.setPen(QPen(QColor(255, 255, 255, 235), s * 0.07));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s * 0.24, s * 0.24);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(c, s * 0.09, s * 0.09);
        break;
    default: // a tilted rounded square
        p.save();
        // The origin is moved to the centre before rotating, so the square turns about its own
        // middle and is laid out around (0,0).
        p.translate(c);
        p.rotate(12);
        p.drawRoundedRect(QRectF(-s * 0.2, -s * 0.2, s * 0.4, s * 0.4), s * 0.08, s * 0.08);
        p.restore();
        break;
    }
}

void paintFeature(QPainter& p, const QRectF& r, std::uint32_t h) {
    const int hue = int(h % 360);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 160, 120));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    // A sun, then hills in front of each other.
    const QPointF sun(r.left() + r.width() * (0.2 + 0.6 * ((h >> 8) % 100) / 100.0),
                      r.top() + r.height() * 0.32);
    // The sun sits at 32% of the height and between 20% and 80% of the width, chosen by (h >> 8) %
    // 100; a value of 50 puts it mid-width. Its glow fades to transparent at 0.35 of the height.
    QRadialGradient glow(sun, r.height() * 0.35);
    glow.setColorAt(0, QColor(255, 246, 214, 240));
    glow.setColorAt(0.35, QColor(255, 236, 190, 200));
    glow.setColorAt(1, QColor(255, 236, 190, 0));
    p.setBrush(glow);
    p.drawEllipse(sun, r.height() * 0.35, r.height() * 0.35);
    // Later layers are painted over earlier ones and are lower, flatter and darker: bases at 0.55,
    // 0.69 and 0.83 of the height, amplitudes 0.10, 0.08 and 0.06, HSV values 150, 110 and 70.
    for (int layer = 0; layer < 3; ++layer) {
        const qreal base = r.top() + r.height() * (0.55 + 0.14 * layer);
        const qreal amp = r.height() * (0.10 - 0.02 * layer);
        // Shifts of 0, 4 and 8 bits give each layer its own phase; % 628 / 100 keeps it between 0
        // and 6.27, roughly one full turn.
        const qreal phase = ((h >> (4 * layer)) % 628) / 100.0;
        QPainterPath hill;
        // Starting and ending at the bottom corners makes the closed path fill everything below
        // the curve.
        hill.moveTo(r.bottomLeft());
        const int steps = 48;
        for (int i = 0; i <= steps; ++i) {
            const qreal x = r.left() + r.width() * i / steps;
            hill.lineTo(x, base - amp * std::sin(phase + 6.0 * i / steps));
        }
        hill.lineTo(r.bottomRight());
        hill.closeSubpath();
        p.setBrush(QColor::fromHsv((hue + 160 + 15 * layer) % 360, 140, 150 - 40 * layer));
        p.drawPath(hill);
    }
}

} // namespace

// Each part is a letter followed by digits; parts of one character, such as the empty ones from
// "--", are skipped. With natural 512x256 (aspect 2), "s100" gives 100x50 and "h64" gives 128x64.
std::optional<QSize> sizeFromOptions(const QString& options, QSize natural) {
    if (options.isEmpty()) return natural;
    std::optional<int> w, h, s;
    for (const QString& part : options.split(QLatin1Char('-'))) {
        if (part.size() < 2) continue;
        const QChar k = part[0];
        if (k != QLatin1Char('s') && k != QLatin1Char('w') && k != QLatin1Char('h')) continue;
        const std::optional<int> n = side(part.mid(1));
        if (!n) {
            // A digit after the letter marks an intended size, so "w0" or "w12x" rejects the whole
            // string, while "sx" is just skipped.
            if (part[1].isDigit()) return std::nullopt; // a size that is not one
            continue;                                   // another option ("rw", "no")
        }
        (k == QLatin1Char('s') ? s : k == QLatin1Char('w') ? w : h) = n;
    }
    const double aspect = double(natural.width()) / natural.height();
    // Rounds half up and keeps a derived side in 1..maxSide: w1 at aspect 4 computes 0.25, which
    // becomes 1.
    auto clamp = [](double v) { return std::clamp(int(v + 0.5), 1, maxSide); };
    // Each letter keeps its last value, so "w100-w200" means 200. Width and height together
    // override s and are used as given, not kept to the aspect.
    if (w && h) return QSize(*w, *h);
    if (w) return QSize(*w, clamp(*w / aspect));
    if (h) return QSize(clamp(*h * aspect), *h);
    // s fixes the longer side: the width for landscape or square images, the height for portrait
    // ones.
    if (s) return aspect >= 1 ? QSize(*s, clamp(*s / aspect)) : QSize(clamp(*s * aspect), *s);
    return natural;
}

QByteArray artworkPng(const QString& key, bool feature, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // An image built from a size has uninitialized pixels, so it is filled before painting.
    image.fill(Qt::black);
    {
        // The painter is scoped so it has ended before the image is encoded.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const std::uint32_t h = stableHash(key);
        if (feature)
            paintFeature(p, QRectF(image.rect()), h);
        else
            paintIcon(p, QRectF(image.rect()), h);
    }
    QByteArray png;
    // The buffer writes straight into png, so saving through it leaves the encoded PNG bytes in
    // the array.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace veyra::sandbox
