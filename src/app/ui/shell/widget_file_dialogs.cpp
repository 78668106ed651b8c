#include "ui/shell/widget_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace veyra {

namespace {

// "CSV (*.csv)" -> "csv": the suffix a name typed without one gets.
QString firstSuffix(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

std::optional<QString> WidgetFileDialogs::openFile(const QString& title, const QString& filter) {
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QDir::homePath(), filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString WidgetFileDialogs::saveFolder() const {
    if (!lastSaveFolder_.isEmpty() && QFileInfo(lastSaveFolder_).isDir()) return lastSaveFolder_;
    return QDir::homePath();
}

std::optional<QString> WidgetFileDialogs::saveFile(const QString& title, const QString& suggestedName,
                                                   const QString& filter) {
    QFileDialog dialog(QApplication::activeWindow(), title, saveFolder(), filter);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(firstSuffix(filter));
    dialog.selectFile(QDir(saveFolder()).filePath(suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) return std::nullopt;
    lastSaveFolder_ = QFileInfo(path).absolutePath();
    return path;
}

} // namespace veyra
