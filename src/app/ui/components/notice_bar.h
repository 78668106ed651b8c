#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace veyra {

// What a notice bar says: the text (plain, may come from outside), the one action offered
// (none when empty), and whether it is an error or a warning. Hidden while `text` is empty.
struct NoticeBarData {
    enum Tone { warning, error };
    QString text;
    QString action;
    Tone tone = warning;
    bool actionEnabled = true;
    friend bool operator==(const NoticeBarData&, const NoticeBarData&) = default;
};

// A non-blocking strip across the page under the top bar, tinted by its tone.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent = nullptr);
    void setData(NoticeBarData data);
    const NoticeBarData& data() const { return data_; }

Q_SIGNALS:
    void actionClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoticeBarData data_;
    QLabel* text_;
    QPushButton* action_;
};

} // namespace veyra
