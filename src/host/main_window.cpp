#include "main_window.h"

namespace veyra::host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {}

} // namespace veyra::host
