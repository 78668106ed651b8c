/*
 * Runs the top bar's CSV export from dialog to toast. exportCsv asks the host's save dialog for a
 * path, with a name suggested from the shown app and the current time, builds the bytes from the
 * metrics, hands them to writeExport and reports the outcome as a toast on the context widget.
 * writeExport checks the folder on a worker thread before the file store writes. A cancelled
 * dialog gives no toast, and a failed write becomes toast text instead of escaping.
 */
#include "ui/shell/export_action.h"

#include "data/http/failure.h"
#include "data/store/local_files.h"
#include "figures/csv.h"
#include "l10n.h"
#include "ui/components/toast.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

QByteArray exportCsvBytes(const Metrics& metrics, const AppData* app) {
    return (app ? dailyCsv(metrics, *app) : appsCsv(metrics)).toUtf8();
}

QCoro::Task<> writeExport(QString path, QByteArray bytes) {
    const QFileInfo info(path);
    // A path such as "/tmp/" has an empty file name and is refused before the disk is touched.
    if (info.fileName().isEmpty()) throw FileError(QStringLiteral("No file name: ") + path);
    // Into a folder that exists only: a failed save leaves no folders behind either.
    const QString folder = info.absolutePath();
    // The check runs in Qt's thread pool; the coroutine resumes when the future completes.
    auto checking = QtConcurrent::run([folder] { return QFileInfo(folder).isDir(); });
    const bool isFolder = co_await checking;
    if (!isFolder) throw FileError(QStringLiteral("No such folder: ") + folder);
    auto dir = std::make_shared<LocalFiles>(folder);
    auto writing = dir->writeUtf8(info.fileName(), std::move(bytes));
    co_await writing;
}

QString csvFilter() {
    return QStringLiteral("CSV (*.csv)");
}

std::optional<ToastAction> showFolderAction(QPointer<QWidget> context, std::shared_ptr<UrlOpener> opener,
                                            const QString& savedPath) {
    // Without an opener the saved toast carries no action button.
    if (!opener) return std::nullopt;
    // The folder is opened, not the file: "/home/u/a.csv" gives the URL of "/home/u".
    const QString url = QUrl::fromLocalFile(QFileInfo(savedPath).absolutePath()).toString();
    return ToastAction{t("Klasörde göster", "Show in folder"), [context, opener, url] {
                           // The failure toast goes to the context only if that widget still
                           // exists when the button is pressed.
                           if (!opener->showFolder(url) && context)
                               ToastArea::post(context, t("Klasör açılamadı.", "Couldn't open the folder."));
                       }};
}

QCoro::Task<std::optional<QString>> exportCsv(QPointer<QWidget> context, std::shared_ptr<FileDialogs> dialogs,
                                              std::shared_ptr<UrlOpener> opener, Metrics metrics,
                                              std::optional<AppData> app) {
    if (!dialogs) co_return std::nullopt;
    const QString suggested =
        csvFileName(app ? std::optional<QString>(app->app.id.toQString()) : std::nullopt, DateTime::now());
    const std::optional<QString> path = dialogs->saveFile(t("Dışa aktar", "Export"), suggested, csvFilter());
    // An empty path counts as a cancel.
    if (!path || path->isEmpty()) co_return std::nullopt;
    // Built before the write: the file holds what the screen showed when the user asked.
    QByteArray bytes = exportCsvBytes(metrics, app ? &*app : nullptr);
    std::optional<QString> failure;
    // Any failure derived from std::exception, including writeExport's FileError, is caught here
    // and turned into text by failureText.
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
    // The context may have been destroyed during the awaits; the path is still returned then, with
    // no toast.
    if (context)
        ToastArea::post(context, t("Kaydedildi: ", "Saved: ") + *path, ToastArea::actionMs,
                        showFolderAction(context, opener, *path));
    co_return *path;
}

} // namespace veyra
