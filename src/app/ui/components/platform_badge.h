#pragma once

#include "data/model/models.h"

#include <QWidget>

class QPainter;

namespace veyra {

// A small circle with the store's figure: Android in green, Apple in main text.
class PlatformBadge : public QWidget {
    Q_OBJECT
public:
    explicit PlatformBadge(StorePlatform platform = StorePlatform::android, int size = 18,
                           QWidget* parent = nullptr);
    void setData(StorePlatform platform);
    StorePlatform platform() const { return platform_; }
    // "Google Play" or "App Store" (the same in both languages).
    static QString storeName(StorePlatform platform);
    // The badge into `rect` (a square), for delegates that paint rows.
    static void paint(QPainter& painter, const QRectF& rect, StorePlatform platform);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StorePlatform platform_;
    int size_;
};

} // namespace veyra
