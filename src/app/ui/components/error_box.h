#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace veyra {

// A message in red inside a tinted, bordered box; the text is plain and selectable.
class ErrorBox : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBox(QString message = {}, QWidget* parent = nullptr);
    void setData(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

} // namespace veyra
