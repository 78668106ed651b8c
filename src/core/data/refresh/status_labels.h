#pragma once

#include "data/model/models.h"

#include <QString>

namespace veyra {

// The short label of a publishing status in the current language ("Live", "In review", ...).
QString statusLabel(AppStatus status);

} // namespace veyra
