#include "ui/style/icons.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QResource>
#include <QTextLayout>

namespace veyra::style::icons {

namespace {

QString family() {
    // Embedded at build time from the installed fonts-material-design-icons-iconfont.
    static const QString name = [] {
        // Handed over in place (the resource is stored uncompressed): loading it by name would
        // keep a copy in the font database and another in the font engine.
        const QResource resource(QStringLiteral(":/veyra/fonts/MaterialIcons-Regular.ttf"));
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
                : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return name;
}

class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        if (mode == QIcon::Disabled) c.setAlphaF(0.4f);
        icons::paint(*painter, rect, name_, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels (QIcon multiplies by the ratio): drawn at that many pixels,
        // a ratio of 2 gets a sharp glyph.
        QPixmap pm(size);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), (QSizeF(size) / scale).toSize()), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new GlyphEngine(name_, color_); }

private:
    QString name_;
    QColor color_;
};

} // namespace

QFont font(qreal pixelSize) {
    QFont f(family());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool has(const QString& name) {
    if (family().isEmpty() || name.isEmpty()) return false;
    // A known name shapes into one glyph through the font's ligatures.
    QTextLayout layout(name, font(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    return glyphs == 1;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(side));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

QIcon icon(const QString& name, const QColor& color) {
    return QIcon(new GlyphEngine(name, color));
}

} // namespace veyra::style::icons
