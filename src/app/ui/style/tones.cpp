#include "ui/style/tones.h"

#include "ui/style/tokens.h"

namespace veyra::style {

QColor toneColor(StatusTone tone) {
    switch (tone) {
    case StatusTone::good:
        return color::good;
    case StatusTone::info:
        return color::info;
    case StatusTone::bad:
        return color::bad;
    case StatusTone::warn:
        return color::warn;
    case StatusTone::accent:
        return color::accent;
    case StatusTone::muted:
        break;
    }
    return color::muted;
}

QString toneName(StatusTone tone) {
    switch (tone) {
    case StatusTone::good:
        return QStringLiteral("good");
    case StatusTone::info:
        return QStringLiteral("info");
    case StatusTone::bad:
        return QStringLiteral("bad");
    case StatusTone::warn:
        return QStringLiteral("warn");
    case StatusTone::accent:
        return QStringLiteral("accent");
    case StatusTone::muted:
        break;
    }
    return QStringLiteral("muted");
}

} // namespace veyra::style
