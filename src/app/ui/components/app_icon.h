#pragma once

#include "data/model/models.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace veyra {

struct AppIconData {
    std::optional<QString> iconUrl; // the store's address, before sizing
    QString title;
    double size = 44;
    bool operator==(const AppIconData&) const = default;
    static AppIconData of(const AppData& app, double size);
};

// The first user-perceived character of a title, upper-cased (a flag or an accented letter
// stays whole); empty for an empty title.
QString placeholderLetter(const QString& title);
// The address AppIcon loads: the store address sized to twice the icon ("s88" for 44).
QString appIconAddress(const QString& iconUrl, double size);
// The pixels that address asks for, which the loader scales a larger answer down to.
QSize appIconPixels(double size);

// An app's store icon in a rounded square, or a letter placeholder.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(QWidget* parent = nullptr);
    AppIcon(const AppData& app, double size, QWidget* parent = nullptr);
    void setData(const AppIconData& data);
    void setData(const AppData& app, double size) { setData(AppIconData::of(app, size)); }
    const AppIconData& data() const { return data_; }
    // What shows now.
    enum class Shows { placeholder, waiting, picture };
    Shows shows() const;

    // The icon into `rect` (rounded, clipped), for delegates; a null image gives the placeholder.
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, const QImage& image);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    AppIconData data_;
    QImage image_;
    bool failed_ = false;
    quint64 generation_ = 0;
};

} // namespace veyra
