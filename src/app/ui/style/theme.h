#pragma once

class QApplication;
class QWidget;

namespace veyra::theme {

// Fusion style, one dark palette and the one stylesheet for the whole program, from the tokens
// in ui/style/tokens.h. Widgets choose among its looks with properties the sheet selects on:
// `muted`, `tone`, `segment`, `chip`, `navItem`, `link`, `badge`, `bare`.
void apply(QApplication& app);

// After a widget's look property changed, or where its size may be asked before it is shown:
// the sheet's selectors see the value now.
void restyle(QWidget* widget);

} // namespace veyra::theme
