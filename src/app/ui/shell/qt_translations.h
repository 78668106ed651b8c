#pragma once

#include "l10n.h"

#include <QString>

namespace veyra {

// Qt's own texts (file dialogs, the text fields' context menu, standard buttons) in the
// interface language: Qt's "qtbase" catalogue from its translations folder is installed for
// Turkish and removed for English. Called again whenever the language changes. False when the
// Turkish catalogue cannot be loaded (Qt's texts then stay English).
bool useQtTranslations(AppLang lang);

// Where Qt's catalogues are read from (Debian: qt6-translations-l10n).
QString qtTranslationsFolder();

} // namespace veyra
