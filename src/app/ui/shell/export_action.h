#pragma once

#include "figures/metrics.h"
#include "platform/services.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace veyra {

// The bytes the export button writes (UTF-8, no byte-order mark): the overview table, or the
// daily table of `app` when one is shown.
QByteArray exportCsvBytes(const Metrics& metrics, const AppData* app);

// The top bar's export: suggests a name, asks the host's save dialog (CSV files), writes the
// file atomically (a failed write leaves any older file whole and no new file) and tells the
// user on `context`'s window: "Saved: PATH" with "Show in folder" (through `opener`, when
// there is one), or "Couldn't save: REASON". Nothing happens when the dialog is cancelled.
// Gives the written path, or absent when cancelled or failed.
QCoro::Task<std::optional<QString>> exportCsv(QPointer<QWidget> context, std::shared_ptr<FileDialogs> dialogs,
                                              std::shared_ptr<UrlOpener> opener, Metrics metrics,
                                              std::optional<AppData> app);

// The save dialog's filter.
QString csvFilter();

// The write step alone: `bytes` to `path` through the file store, replacing it atomically.
// The folder must exist. Throws FileError with the reason.
QCoro::Task<> writeExport(QString path, QByteArray bytes);

} // namespace veyra
