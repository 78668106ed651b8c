#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace veyra::dev {

using Say = std::function<void(const QString&)>;

struct ExportOptions {
    QString dataDir;
    QString page; // "overview" or a store id
    int range = 28;
    QString out;
};
// Writes the bytes the export button writes for that page and range, from the directory's
// cached snapshot and settings (no network). 0 on success, else 1 with the reason said.
QCoro::Task<int> exportOnce(ExportOptions options, Say error);

struct ShotOptions {
    QString dataDir;
    QString page = QStringLiteral("overview");
    QString out;
    int range = 28;
    QSize size{1440, 875};
    int scale = 1;
    std::optional<QString> a11yOut;
};
// Renders the window offscreen in the ready phase from the directory's cached snapshot and
// settings (animations off, no network, icons from the disk cache) and saves a PNG.
QCoro::Task<int> shotOnce(ShotOptions options, Say error);

// The accessibility tree of `root` and its visible descendants as JSON: one object per node
// {"role", "name", "value", "description", "rect": [x, y, w, h], "children": [...]}, with
// rectangles relative to `root`.
QByteArray accessibilityJson(QWidget* root);

} // namespace veyra::dev
