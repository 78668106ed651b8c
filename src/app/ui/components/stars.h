#pragma once

#include <QWidget>

namespace veyra {

struct StarsData {
    int count = 0; // 0..5 (clamped)
    double size = 14;
    bool operator==(const StarsData&) const = default;
};

// Five stars in a row: the first `count` filled amber, the rest outlined.
class Stars : public QWidget {
    Q_OBJECT
public:
    explicit Stars(StarsData data = {}, QWidget* parent = nullptr);
    void setData(const StarsData& data);
    const StarsData& data() const { return data_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StarsData data_;
};

} // namespace veyra
