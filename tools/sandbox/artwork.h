#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace veyra::sandbox {

// The size an image address asks for with Google's options after "=" ("s88": the longer side,
// "w640", "h480", "w240-h480"; other options are ignored), kept to `natural`'s aspect where only
// one side is named and within 1..2048 px. Empty options give `natural`; nullopt a malformed size.
std::optional<QSize> sizeFromOptions(const QString& options, QSize natural);

// Generated artwork for a key (an app's package): the same picture for the same key, an icon's
// gradient and emblem or a feature graphic's landscape, as a PNG of exactly `size`.
QByteArray artworkPng(const QString& key, bool feature, QSize size);

} // namespace veyra::sandbox
