#pragma once

#include "ui/page_parts.h"

#include <QWidget>

class QPushButton;

namespace veyra {

class DashboardCubit;

// The sign-in step once a client file is stored. While `busy` (the phase is signingIn) it
// waits for the browser instead of offering the sign-in button.
class SignInPage : public QWidget {
    Q_OBJECT
public:
    SignInPage(DashboardCubit* cubit, bool busy, QWidget* parent = nullptr);

private:
    DashboardCubit* cubit_;
    parts::MessageLine message_;
};

} // namespace veyra
