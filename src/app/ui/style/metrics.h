#pragma once

#include "ui/style/tokens.h"

#include <QMargins>

// The measures of the painted widgets with many parts, in logical pixels. Their colours and
// type sizes are tokens; what is here is where things go.
namespace veyra::style {

// One overview card (ui/overview/app_card.*): banner, status chip, identity, four figures.
struct AppCardMetrics {
    int minWidth = 290; // the grid fits floor(width ÷ minWidth) columns
    int height = 236;
    int gap = space::tile; // between cards
    int banner = 112;
    int radius = radius::card;
    // Room inside the widget for the hover lift and the shadow under it.
    double insetX = 0.5, insetTop = 2.5, insetBottom = 4.5;
    double rise = 2; // how far a hovered card moves up
    int shadowLayers = 6;
    double shadowDrop = 8;        // how far the lowest layer reaches below the card
    double shadowOpacity = 0.035; // per layer, when fully lifted
    double bannerTint = 0.28;     // the status colour at the banner's top left
    double shadeFrom = 0.45;      // the shade under the title starts this far down the banner
    double shadeOpacity = 0.8;
    int chipRight = 12, chipTop = 10; // the status chip from the card's top right
    int chipBacking = 3;              // the dark backing around the chip
    double chipBackingOpacity = 0.55;
    int pad = 14;   // identity and figures from the card's sides
    int icon = 44;  // below the banner by `gap`
    int badge = 18; // the platform badge over the icon's lower right corner
    int badgeOverlap = 12;
    int innerGap = 12; // banner to icon, icon to texts, icon to divider
    int titleTop = 2, titleHeight = 20;
    int subtitleTop = 24, subtitleHeight = 18;
    int statsTop = 10; // below the divider
    int statGap = 6;   // between the figures' cells
    int statHeight = 40, statLabelHeight = 16, statValueTop = 18, statValueHeight = 20;
    double hoverEdgeOpacity = 0.5; // the outline in the status colour while lifted
};
inline constexpr AppCardMetrics appCard{};

// The sidebar (ui/shell/sidebar.*) and its painted rows: group headers and apps.
struct SidebarMetrics {
    int width = 270;
    QMargins margins{12, 14, 12, 12};
    int spacing = space::s;
    int logo = 28;
    int overviewIndent = 10; // the overview item's icon from its left edge
    int groupHeight = 30, itemHeight = 34;
    QMargins rowInset{6, 1, 6, 1}; // the highlight inside the row
    int rowRadius = radius::row;
    int pad = 8; // texts and icons from the highlight's edges
    int statusIcon = 14, groupTextIndent = 20;
    int countRoom = 40, arrowRoom = 18; // right of a group's name: the count, then the arrow
    int icon = 22;
    int dot = 9, dotOverhang = 3, dotRing = 2; // the status dot over the icon's lower right
    int labelGap = 10;                         // icon to title
    int platform = 14, platformGap = 6;        // the platform badge after the title
    int badgeMinWidth = 18, badgeTextPad = 10, badgeHeight = 16, badgeGap = 6;
    int warnIcon = 14, warnGap = 4;
    // Tooltip zones leftwards from the row's right `pad`: the badge's, then the warning's.
    int badgeTip = 24, badgeStep = 30, warnTip = 16;
};
inline constexpr SidebarMetrics sidebar{};

// The overview's list rows (ui/overview/app_list.*).
struct AppListMetrics {
    int rowHeight = 52;
    int padLeft = 10, padRight = 6; // a cell's content from its sides
    int icon = 32;
    int iconGap = 10;                  // icon to title
    int textPad = 8;                   // title and subtitle from the row's top and bottom
    int badge = 16, badgeOverhang = 4; // the platform badge over the icon's lower right
};
inline constexpr AppListMetrics appList{};

// The status chip (ui/components/status_chip.*); its label size is in points.
struct StatusChipMetrics {
    int icon, textPoints, padX, gap, height;
    int minLabel = 24; // the label's room when the chip is squeezed
};
inline constexpr StatusChipMetrics statusChip{14, 12, 10, 6, 26};
inline constexpr StatusChipMetrics statusChipCompact{12, 11, 7, 4, 20};

// A button that opens a menu (ui/components/menu_button.*): the drop-down arrow at its right.
struct MenuButtonMetrics {
    int arrow = 18;     // the arrow glyph's size
    int arrowRight = 6; // from the button's right edge
    int room = 28;      // the text's right padding, the arrow inside it
};
inline constexpr MenuButtonMetrics menuButton{};

} // namespace veyra::style
