#pragma once

#include "state/dashboard_state.h"
#include "ui/page_parts.h"

#include <QWidget>
#include <memory>

class QPushButton;

namespace veyra {

class Controller;
class FileDialogs;

// Asks for the user's own Google OAuth client file and hands its text to the controller.
class ClientPage : public QWidget {
    Q_OBJECT
public:
    ClientPage(Controller* cubit, std::shared_ptr<FileDialogs> dialogs, QWidget* parent = nullptr);

    // Picks a file through the file dialog service and imports it; cancelling does nothing.
    void pickClientFile();

private:
    Controller* cubit_;
    std::shared_ptr<FileDialogs> dialogs_;
    QPushButton* import_;
    parts::MessageLine message_;
};

} // namespace veyra
