#pragma once

#include "ui/setup/setup_guide.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

// The small stateless pieces of the setup guide's pages.
namespace veyra::setup {

// A paragraph whose "‹…›" parts show as inline chips; wraps like text.
class LineView : public QWidget {
    Q_OBJECT
public:
    explicit LineView(const QString& text, QWidget* parent = nullptr);
    QString plainText() const; // what a screen reader reads: the text without the marks
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where each word and chip goes at a width. Text touching a chip (a Turkish suffix, a full
    // stop) stays on its line, right after it.
    struct Box {
        QString text;
        bool chip;
        QRectF rect;
    };
    std::vector<Box> layoutAt(int width, int* height = nullptr) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LinePart> parts_;
};

// Page title and its grey subtitle.
QWidget* header(const QString& title, const QString& subtitle);
// A panel listing lines, each after a round blue number badge; `extra` rows may follow a line.
struct Click {
    QString line;
    QWidget* extra = nullptr; // shown under the line (a copy value)
};
QWidget* clicks(const std::vector<Click>& items);
// "Label: value [copy]": copies the value and says so in the window's toast for one second.
QWidget* copyValue(const QString& label, const QString& value);
// A tinted box with an icon: amber warning or blue hint.
QWidget* note(const QString& text, bool warning);
// Buttons that open a page in the browser.
QPushButton* openButton(const QString& label, std::function<void()> open, bool filled = true);
// A bold title over grey text beside an icon in a green tinted square (the welcome points).
QWidget* point(const QString& icon, const QString& title, const QString& text);

// One step of the rail: a round marker and the title.
class RailItem : public QAbstractButton {
    Q_OBJECT
public:
    RailItem(int index, QWidget* parent = nullptr);
    void setState(Marker marker, bool clickable);
    Marker marker() const { return marker_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    int index_;
    Marker marker_ = Marker::later;
    bool clickable_ = false;
};

// A thin progress bar, green on a dark track.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget* parent = nullptr);
    void setValue(double value); // 0..1
    double value() const { return value_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};

} // namespace veyra::setup
