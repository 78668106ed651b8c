#pragma once

#include <QMainWindow>

namespace veyra::host {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace veyra::host
