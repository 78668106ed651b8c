#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>
#include <functional>

class QObject;

namespace veyra::style {

// Runs `step` from 0 to 1 over `ms` on `owner` (stopped when the owner goes). With animation
// off, calls step(1) at once and returns null. A running animation of the same owner and key
// is replaced, so a new value restarts from where the eye is.
QVariantAnimation* animate(QObject* owner, const char* key, int ms, QEasingCurve curve,
                           std::function<void(qreal)> step);

} // namespace veyra::style
