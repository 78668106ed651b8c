#include "ui/sign_in_page.h"

#include "l10n.h"
#include "state/controller.h"
#include "ui/theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

SignInPage::SignInPage(Controller* cubit, bool busy, QWidget* parent) : QWidget(parent), cubit_(cubit) {
    QVBoxLayout* column = parts::centredColumn(this, 620);
    column->addStretch();
    if (busy) {
        column->addWidget(parts::busyBar(200));
        column->addWidget(
            parts::title(t("Girişi tarayıcında tamamla…", "Finish signing in in your browser…")));
        column->addWidget(parts::muted(
            t("Onayladıktan sonra bu pencereye dön; veriler kendiliğinden gelmeye başlar.",
              "Once you have approved, come back to this window; your data starts loading by itself.")));
    } else {
        column->addWidget(parts::title(t("Son adım: giriş yap", "Last step: sign in")));
        column->addWidget(parts::label(
            t("Tarayıcı açılacak. Play Console ve AdMob'a erişimi olan hesabı seç ve izinleri onayla.",
              "Your browser will open. Pick the account with Play Console and AdMob access and approve the "
              "permissions.")));
        column->addWidget(parts::muted(t(
            "\"Google bu uygulamayı doğrulamadı\" görürsen: \"Gelişmiş\" → \"Veyra'ya git\". Uygulama senin "
            "kendi projen olduğu için bu normal.",
            "If you see \"Google hasn't verified this app\": \"Advanced\" → \"Go to Veyra\". It's your own "
            "project, so this is expected.")));
        column->addSpacing(theme::spacing);
        auto* signIn = new QPushButton(t("Google ile giriş yap", "Sign in with Google"));
        signIn->setObjectName(QStringLiteral("signIn"));
        signIn->setDefault(true);
        column->addWidget(signIn, 0, Qt::AlignLeft);
        connect(signIn, &QPushButton::clicked, this, [this] {
            message_.clearOwn();
            parts::runAction(cubit_->signIn(), this,
                             [this](QString text) { message_.fail(std::move(text)); });
        });
    }
    // Also while waiting: a browser closed without answering leaves no other way out.
    QPushButton* other = parts::linkButton(t("Başka bir istemci dosyası kullan", "Use another client file"));
    other->setObjectName(QStringLiteral("resetClient"));
    column->addWidget(other, 0, Qt::AlignLeft);
    connect(other, &QPushButton::clicked, this, [this] {
        message_.clearOwn();
        parts::runAction(cubit_->resetClient(), this,
                         [this](QString text) { message_.fail(std::move(text)); });
    });
    column->addWidget(message_.label());
    column->addStretch();

    connect(cubit_, &Controller::stateChanged, this,
            [this](const DashboardState& state) { message_.follow(state.message); });
    message_.follow(cubit_->state().message);
}

} // namespace veyra
