#pragma once

#include <QString>
#include <QWidget>

namespace veyra {

// The common line of a list with nothing to show: centred muted text, 24 above and below.
class EmptyNote : public QWidget {
    Q_OBJECT
public:
    explicit EmptyNote(QString text = {}, QWidget* parent = nullptr);
    void setData(const QString& text);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace veyra
