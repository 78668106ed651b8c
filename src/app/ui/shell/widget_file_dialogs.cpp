#include "ui/shell/widget_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace veyra {

std::optional<QString> WidgetFileDialogs::openFile(const QString& title, const QString& filter) {
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QDir::homePath(), filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> WidgetFileDialogs::saveFile(const QString& title, const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      QDir::home().filePath(suggestedName));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

} // namespace veyra
