#include "ui/shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace veyra {

namespace {
// The one installed catalogue, owned by the application object.
QPointer<QTranslator> installed;
} // namespace

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool useQtTranslations(AppLang lang) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // English is what Qt's sources say: nothing to install.
    if (lang == AppLang::en) return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                          QStringLiteral("_"), qtTranslationsFolder())) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace veyra
