#include "ui/style/tokens.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace veyra::style {

namespace {
bool animationsOn = true;
}

bool motion::enabled() {
    return animationsOn;
}

void motion::setEnabled(bool on) {
    animationsOn = on;
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QString figureFamily() {
    // DejaVu Sans (fonts-dejavu-core) draws every digit with one advance; the test checks it.
    static const QString family = [] {
        const QString dejavu = QStringLiteral("DejaVu Sans");
        return QFontDatabase::families().contains(dejavu) ? dejavu : QGuiApplication::font().family();
    }();
    return family;
}

QFont figureFont(int pixelSize, QFont::Weight weight) {
    QFont f = font(pixelSize, weight);
    f.setFamily(figureFamily());
    return f;
}

} // namespace veyra::style
