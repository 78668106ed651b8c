#pragma once

#include <QString>
#include <initializer_list>

class QButtonGroup;
class QColor;
class QFont;
class QLabel;
class QProgressBar;
class QWidget;

namespace veyra::parts {

// Small building blocks shared by the pages. Every label is plain text: titles, messages and
// error texts may come from outside.
// One line of plain text, without wrapping.
QLabel* plainLine(const QString& text = {});
// Plain text in a given font and colour, wrapping unless told not to.
QLabel* styled(const QString& text, const QFont& font, const QColor& colour, bool wrap = true);
QProgressBar* busyBar(int width);
// Tab meets a group of exclusive buttons once, at the one that last had the focus (Qt's rule):
// make that the checked one. Call after the checked button changes.
void tabToChecked(QButtonGroup* group);
// A box stacking `widgets` (null ones skipped) with `spacing` between them, no margins.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing);
// A box of `widgets` side by side at the left, no margins.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing);

} // namespace veyra::parts
