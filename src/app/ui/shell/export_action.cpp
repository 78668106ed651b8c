#include "ui/shell/export_action.h"

#include "data/http/failure.h"
#include "data/store/local_files.h"
#include "figures/csv.h"
#include "l10n.h"
#include "ui/components/toast.h"

#include <QFileInfo>

namespace veyra {

QByteArray exportCsvBytes(const Metrics& metrics, const AppData* app) {
    return (app ? dailyCsv(metrics, *app) : appsCsv(metrics)).toUtf8();
}

QCoro::Task<> writeExport(QString path, QByteArray bytes) {
    const QFileInfo info(path);
    if (info.fileName().isEmpty()) throw FileError(QStringLiteral("No file name: ") + path);
    auto opening = LocalFiles::openAt(info.absolutePath());
    std::shared_ptr<LocalFiles> dir = co_await opening;
    auto writing = dir->writeUtf8(info.fileName(), std::move(bytes));
    co_await writing;
}

QCoro::Task<std::optional<QString>> exportCsv(QPointer<QWidget> context, std::shared_ptr<FileDialogs> dialogs,
                                              Metrics metrics, std::optional<AppData> app) {
    if (!dialogs) co_return std::nullopt;
    const QString suggested =
        csvFileName(app ? std::optional<QString>(app->app.id.toQString()) : std::nullopt, DateTime::now());
    const std::optional<QString> path = dialogs->saveFile(t("Dışa aktar", "Export"), suggested);
    if (!path || path->isEmpty()) co_return std::nullopt;
    // Built before the write: the file holds what the screen showed when the user asked.
    QByteArray bytes = exportCsvBytes(metrics, app ? &*app : nullptr);
    std::optional<QString> failure;
    try {
        auto writing = writeExport(*path, std::move(bytes));
        co_await writing;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (failure) {
        if (context) ToastArea::post(context, t("Kaydedilemedi: ", "Couldn't save: ") + *failure);
        co_return std::nullopt;
    }
    if (context) ToastArea::post(context, t("Kaydedildi: ", "Saved: ") + *path);
    co_return *path;
}

} // namespace veyra
