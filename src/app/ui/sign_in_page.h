#pragma once

#include "ui/page_parts.h"

#include <QWidget>

class QPushButton;

namespace veyra {

class Controller;

// The sign-in step once a client file is stored. While `busy` (the phase is signingIn) it
// waits for the browser instead of offering the sign-in button.
class SignInPage : public QWidget {
    Q_OBJECT
public:
    SignInPage(Controller* cubit, bool busy, QWidget* parent = nullptr);

private:
    Controller* cubit_;
    parts::MessageLine message_;
};

} // namespace veyra
