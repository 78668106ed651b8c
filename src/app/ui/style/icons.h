#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// Icons are glyphs of the Material Icons font, embedded in the resources and reached by their
// ligature names ("refresh", "star", "chevron_right", ...). Glyphs are vector outlines, so they
// stay sharp at any device pixel ratio.
namespace veyra::style::icons {

// Names the screens use; any other ligature name of the font works too.
inline constexpr auto dashboard = "dashboard";
inline constexpr auto search = "search";
inline constexpr auto refresh = "refresh";
inline constexpr auto download = "download";
inline constexpr auto settings = "settings";
inline constexpr auto warning = "warning";
inline constexpr auto hourglass = "hourglass_empty";
inline constexpr auto checkCircle = "check_circle";
inline constexpr auto noEntry = "do_not_disturb_on";
inline constexpr auto minusCircle = "remove_circle_outline";
inline constexpr auto science = "science";
inline constexpr auto editNote = "edit_note";
inline constexpr auto visibilityOff = "visibility_off";
inline constexpr auto help = "help_outline";
inline constexpr auto payments = "payments";
inline constexpr auto reviews = "reviews";
inline constexpr auto healing = "healing";
inline constexpr auto cloud = "cloud";
inline constexpr auto lock = "lock";
inline constexpr auto timer = "timer";
inline constexpr auto translate = "translate";
inline constexpr auto key = "key";
inline constexpr auto openInNew = "open_in_new";
inline constexpr auto star = "star";
inline constexpr auto starOutline = "star_border";
inline constexpr auto reply = "reply";
inline constexpr auto chevronRight = "chevron_right";
inline constexpr auto chevronLeft = "chevron_left";
inline constexpr auto expandMore = "expand_more";
inline constexpr auto arrowUp = "arrow_upward";
inline constexpr auto arrowDown = "arrow_downward";
inline constexpr auto sort = "sort";
inline constexpr auto gridView = "grid_view";
inline constexpr auto list = "list";
inline constexpr auto error = "error_outline";
inline constexpr auto update = "update";
inline constexpr auto close = "close";
inline constexpr auto copy = "content_copy";
inline constexpr auto info = "info_outline";

// The icon font at a pixel size (the glyph's em square is that size).
QFont font(qreal pixelSize);
// True when the embedded font loaded and knows the name as a ligature.
bool has(const QString& name);
// Draws the glyph centred in `rect`, sized to its shorter side.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
// A QIcon that paints the glyph at whatever size and pixel ratio it is asked for.
QIcon icon(const QString& name, const QColor& color);

} // namespace veyra::style::icons
