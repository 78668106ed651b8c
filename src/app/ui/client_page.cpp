#include "ui/client_page.h"

#include "l10n.h"
#include "platform/services.h"
#include "state/controller.h"
#include "ui/page_parts.h"
#include "ui/theme.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

ClientPage::ClientPage(Controller* cubit, std::shared_ptr<FileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), cubit_(cubit), dialogs_(std::move(dialogs)) {
    QVBoxLayout* column = parts::centredColumn(this, 620);
    column->addStretch();
    column->addWidget(parts::title(t("Google hesabını bağla", "Connect your Google account")));
    column->addWidget(parts::label(
        t("Veyra'nın sunucusu yok: bu bilgisayar Google'a doğrudan, senin kendi Google Cloud projendeki "
          "bir OAuth istemcisiyle bağlanır. Bunun için o istemcinin dosyası gerekiyor.",
          "Veyra has no server: this computer talks to Google directly, through an OAuth client in your "
          "own Google Cloud project. Veyra needs that client's file.")));
    column->addWidget(parts::label(
        t("Google Cloud Console'da \"API'ler ve Hizmetler\" → \"Kimlik bilgileri\" altında \"Masaüstü "
          "uygulaması\" türünde bir OAuth istemcisi oluştur, JSON dosyasını indir ve aşağıdan seç.",
          "In the Google Cloud Console, under \"APIs & Services\" → \"Credentials\", create an OAuth client "
          "of type \"Desktop app\", download its JSON file and choose it below.")));
    column->addWidget(parts::muted(
        t("\"Web uygulaması\" türünde istemci çalışmaz. Dosya yalnızca bu bilgisayarda saklanır.",
          "A \"Web application\" client won't work. The file is stored only on this computer.")));
    column->addSpacing(theme::spacing);
    import_ = new QPushButton(t("İstemci dosyasını içe aktar…", "Import client file…"));
    import_->setObjectName(QStringLiteral("importClient"));
    import_->setDefault(true);
    column->addWidget(import_, 0, Qt::AlignLeft);
    column->addWidget(message_.label());
    column->addStretch();

    connect(import_, &QPushButton::clicked, this, &ClientPage::pickClientFile);
    connect(cubit_, &Controller::stateChanged, this,
            [this](const DashboardState& state) { message_.follow(state.message); });
    message_.follow(cubit_->state().message);
}

void ClientPage::pickClientFile() {
    if (!dialogs_) return;
    const std::optional<QString> path = dialogs_->openFile(
        t("İstemci dosyasını seç", "Choose the client file"), QStringLiteral("JSON (*.json)"));
    if (!path) return;
    message_.clearOwn();
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        message_.fail(t("Dosya okunamadı: ", "The file could not be read: ") + file.errorString());
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    parts::runAction(cubit_->importClient(text), this,
                     [this](QString text) { message_.fail(std::move(text)); });
}

} // namespace veyra
