#include "ui/style/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace veyra::theme {

void apply(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, panel);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, red);
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, background);
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::Mid, border);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    app.setPalette(p);
    QFont f = app.font();
    f.setPixelSize(fontSize);
    app.setFont(f);
    app.setStyleSheet(QStringLiteral(R"(
        QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px; }
        QPushButton { background: %2; border: 1px solid %3; border-radius: %5px; padding: 6px 14px; }
        QPushButton:hover { border-color: %4; }
        QPushButton:default { background: %4; color: %6; border-color: %4; }
        QLineEdit, QPlainTextEdit, QTextEdit { background: %7; border: 1px solid %3; border-radius: %5px; padding: 4px; }
        QLabel[muted="true"] { color: %8; }
        QPushButton:focus { border-color: %4; }
        QPushButton:checked { background: %7; border-color: %4; color: %1; }
        QPushButton[flat="true"] { background: transparent; border-color: transparent; }
        QPushButton[flat="true"]:hover, QPushButton[flat="true"]:focus { border-color: %3; }
        QPushButton[tone="good"] { background: %9; border-color: %9; color: %6; }
        QPushButton[tone="bad"] { color: %10; }
        QPushButton[tone="muted"] { color: %8; }
        QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %8; border-radius: 4px; background: %6; }
        QCheckBox::indicator:checked { background: %9; border-color: %9; }
        QCheckBox::indicator:focus { border-color: %4; }
        QToolButton[segment="true"] { background: %7; border: 1px solid %3; padding: 4px 10px; color: %8; }
        QToolButton[segment="true"]:hover { color: %1; }
        QToolButton[segment="true"]:checked { background: %11; border-color: %4; color: %1; }
        QToolButton[segment="true"]:focus { border-color: %4; }
        QToolButton[chip="true"] { background: %7; border: 1px solid %3; border-radius: 12px; padding: 3px 10px; }
        QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
        QScrollBar::handle:vertical { background: %3; border-radius: 3px; min-height: 32px; }
        QScrollBar::handle:vertical:hover { background: %8; }
        QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
        QScrollBar::handle:horizontal { background: %3; border-radius: 3px; min-width: 32px; }
        QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
        QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
    )")
                          .arg(text.name(), raised.name(), border.name(), blue.name())
                          .arg(radius)
                          .arg(background.name(), panel.name(), muted.name(), green.name(), red.name())
                          .arg(QColor(blue.red(), blue.green(), blue.blue(), 56).name(QColor::HexArgb)));
}

} // namespace veyra::theme
