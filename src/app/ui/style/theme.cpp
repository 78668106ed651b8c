#include "ui/style/theme.h"

#include "ui/style/focus_ring.h"
#include "ui/style/metrics.h"
#include "ui/style/tokens.h"
#include "ui/style/tones.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace veyra::theme {

namespace {

using namespace style;

QString hex(const QColor& c) {
    return c.name();
}

// The colour at an opacity of 0..255, as the sheet writes it.
QString hexAt(const QColor& c, int alpha) {
    return QColor(c.red(), c.green(), c.blue(), alpha).name(QColor::HexArgb);
}

// The overview's status chips: the label in the text colour; picked, the border and a wash in
// the status colour.
QString chipTones() {
    QString rules;
    for (StatusTone tone : statusTones) {
        const QString name = toneName(tone);
        const QColor c = toneColor(tone);
        rules +=
            QStringLiteral(
                "QToolButton[chip=\"true\"][tone=\"%1\"] { color: %2; }\n"
                "QToolButton[chip=\"true\"][tone=\"%1\"]:checked { border-color: %3; background: %4; }\n")
                .arg(name, hex(color::text), hex(c), hexAt(c, 36));
    }
    return rules;
}

QString sheet() {
    QString s = QStringLiteral(R"(
        QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px; }
        QPushButton { background: %2; border: 1px solid %3; border-radius: %5px; padding: 6px 14px; }
        QPushButton:hover { border-color: %4; }
        QPushButton:default { background: %4; color: %6; border-color: %4; }
        QLineEdit, QPlainTextEdit, QTextEdit { background: %7; border: 1px solid %3; border-radius: %5px; padding: 4px; }
        QLabel[muted="true"] { color: %8; }
        QPushButton:checked { background: %7; border-color: %4; color: %1; }
        QPushButton[flat="true"] { background: transparent; border-color: transparent; }
        QPushButton[flat="true"]:hover { border-color: %3; }
        QPushButton[tone="good"] { background: %9; border-color: %9; color: %6; }
        QPushButton[tone="bad"] { color: %10; }
        QPushButton[tone="muted"] { color: %8; }
        QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %8; border-radius: 4px; background: %6; }
        QCheckBox::indicator:checked { background: %9; border-color: %9; }
        QToolButton[segment="true"] { background: %7; border: 1px solid %3; padding: 4px 10px; color: %8; }
        QToolButton[segment="true"][compact="true"] { padding: 4px 6px; }
        QToolButton[segment="true"]:hover { color: %1; }
        QToolButton[segment="true"]:checked { background: %11; border-color: %4; color: %1; }
        QToolButton[chip="true"] { background: %7; border: 1px solid %3; border-radius: 12px; padding: 3px 10px; }
        QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
        QScrollBar::handle:vertical { background: %3; border-radius: 3px; min-height: 32px; }
        QScrollBar::handle:vertical:hover { background: %8; }
        QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
        QScrollBar::handle:horizontal { background: %3; border-radius: 3px; min-width: 32px; }
        QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
        QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
    )")
                    .arg(hex(color::text), hex(color::raised), hex(color::border), hex(color::info))
                    .arg(radius::control)
                    .arg(hex(color::background), hex(color::panel), hex(color::muted), hex(color::good),
                         hex(color::bad))
                    .arg(hexAt(color::info, 56));
    s += chipTones();
    // Menu buttons draw their own arrow (MenuButton); segments and menu buttons side by side share a height.
    const int controlContent = size::control - 2 * (1 + 4);
    s += QStringLiteral(R"(
        QToolButton[menuButton="true"] { background: %1; border: 1px solid %2; border-radius: %3px; padding: 4px %4px 4px 10px; }
        QToolButton[menuButton="true"]:hover { border-color: %5; }
        QToolButton[menuButton="true"]::menu-indicator { image: none; width: 0px; }
        QToolButton[segment="true"], QToolButton[menuButton="true"] { min-height: %6px; max-height: %6px; }
        QFrame[divider="true"] { background: %2; border: none; }
        QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent; padding: 8px 14px 6px 14px; color: %5; }
        QTabBar::tab:hover { color: %7; }
        QTabBar::tab:selected { color: %7; border-bottom-color: %8; font-weight: 600; }
    )")
             .arg(hex(color::raised), hex(color::border))
             .arg(radius::control)
             .arg(menuButton.room)
             .arg(hex(color::muted))
             .arg(controlContent)
             .arg(hex(color::text), hex(color::info));
    // A push button that reads as a link: no frame in any state.
    s += QStringLiteral(R"(
        QPushButton[flat="true"][link="true"] { background: transparent; border: none; color: %1; padding: 2px 0; text-align: left; }
        QPushButton[flat="true"][link="true"]:hover { text-decoration: underline; }
        QPushButton[navItem="true"] { text-align: left; padding-left: %2px; }
        QPushButton[navItem="true"]:checked { background: %6; border-color: transparent; border-radius: %7px; }
        QLabel[badge="true"] { background: %3; color: %4; border-radius: 7px; font-size: %5px; font-weight: 600; padding: 0 3px; }
        QHeaderView[bare="true"]::section { background: transparent; border: none; padding: 6px 10px; }
    )")
             .arg(hex(color::info))
             .arg(sidebar.overviewIndent)
             .arg(hex(color::warn), hex(color::background))
             .arg(type::badge)
             .arg(hex(color::selected))
             .arg(sidebar.rowRadius);
    return s;
}

} // namespace

void apply(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, color::background);
    p.setColor(QPalette::WindowText, color::text);
    p.setColor(QPalette::Base, color::panel);
    p.setColor(QPalette::AlternateBase, color::raised);
    p.setColor(QPalette::ToolTipBase, color::raised);
    p.setColor(QPalette::ToolTipText, color::text);
    p.setColor(QPalette::PlaceholderText, color::muted);
    p.setColor(QPalette::Text, color::text);
    p.setColor(QPalette::Button, color::raised);
    p.setColor(QPalette::ButtonText, color::text);
    p.setColor(QPalette::BrightText, color::bad);
    p.setColor(QPalette::Highlight, color::info);
    p.setColor(QPalette::HighlightedText, color::background);
    p.setColor(QPalette::Link, color::info);
    p.setColor(QPalette::Mid, color::border);
    p.setColor(QPalette::Disabled, QPalette::Text, color::muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color::muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, color::muted);
    app.setPalette(p);
    QFont f = app.font();
    f.setPixelSize(type::body);
    app.setFont(f);
    app.setStyleSheet(sheet());
    style::FocusRing::install(app);
}

void restyle(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // As a sheet of its own would: sizes it keeps (a header's, a button's) are measured again.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &changed);
}

} // namespace veyra::theme
