#pragma once

#include "figures/metrics.h"
#include "ui/components/drawn_text.h"
#include "ui/overview/overview_rules.h"
#include "ui/style/metrics.h"

#include <QFont>
#include <QLineF>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>

class QAccessibleInterface;
class QPainter;
class QPainterPath;

namespace veyra {

// Where the parts of one card go, for a widget of `size` whose card is lifted by `lift` (0..1)
// and whose status chip measures `chip`.
struct AppCardLayout {
    QRectF card; // the outline, risen by the lift
    QRectF banner;
    QRect chip;
    QRectF chipBacking;
    QRectF icon, badge;
    QRectF title, subtitle;
    QLineF divider;
    std::array<QRectF, 4> statLabels, statValues; // revenue, installs, crashes, rating
};
// The widths the four figures' cells need (label or value, whichever is wider).
using CardStatNeeds = std::array<double, 4>;
// Each cell gets its need and an equal share of what is left.
AppCardLayout layoutAppCard(QSize size, double lift, QSize chip, const CardStatNeeds& needs = {});

struct AppCardFonts {
    QFont title, subtitle, label, value;
};
AppCardFonts appCardFonts(const QFont& base);

// What the widest figure of these apps needs in each cell, worked out from the largest
// amounts (digits are all one width), so it costs no text per card.
CardStatNeeds cardStatNeeds(const std::vector<const AppData*>& apps, const Metrics& m, const QFont& base);
// The narrowest card whose four figures fit.
int minCardWidth(const CardStatNeeds& needs);

// One tile of the overview's cards: banner with status, identity and four figures. The
// whole card is a button: a click or Return opens the app.
class AppCard : public QWidget, public DrawsTexts {
    Q_OBJECT
public:
    static constexpr int cardHeight = style::appCard.height;

    explicit AppCard(QWidget* parent = nullptr);
    // Keeps the values; the texts are worked out when the card is first painted or read, so
    // the cards scrolled out of sight cost nothing on a range switch.
    void setData(const AppData& app, std::shared_ptr<const Metrics> m, const CardStatNeeds& needs = {});
    const QString& appId() const { return shown().id; }
    bool hovered() const { return hovered_; }
    AppStatus status() const { return shown().status; }
    const AppFigures& figures() const { return shown().figures; }
    const QString& title() const { return shown().title; }
    const QString& subtitle() const { return shown().subtitle; }
    // The address the banner image is loaded from (empty without a feature graphic).
    const QString& bannerUrl() const { return shown().bannerUrl; }
    // What assistive tools read after the name: status and the four figures.
    QString description() const;

    QSize sizeHint() const override { return {style::appCard.minWidth, cardHeight}; }
    std::vector<DrawnText> drawnTexts() const override;

Q_SIGNALS:
    void clicked(const QString& appId);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Shown {
        QString id, title, subtitle, iconUrl, bannerUrl;
        StorePlatform platform = StorePlatform::android;
        AppStatus status = AppStatus::unknown;
        AppFigures figures;
    };
    const Shown& shown() const;
    void setHovered(bool on);
    void paintBackground(QPainter& p, const AppCardLayout& l, const QPainterPath& shape, const QColor& fill,
                         const QColor& colour);
    struct Inked {
        DrawnText text;
        QColor ink;
    };
    std::vector<Inked> texts(const AppCardLayout& l) const;
    AppCardLayout layout() const;

    std::optional<AppData> app_;
    std::shared_ptr<const Metrics> metrics_;
    CardStatNeeds needs_{};
    mutable std::optional<Shown> shown_; // none until asked for after setData
    bool hovered_ = false;
    double lift_ = 0; // 0..1, animated
    QVariantAnimation hover_;
};

// The cards in rows of floor(width ÷ card width) columns, the card width being 290 or what the
// figures need. Card widgets exist only for the rows in view of the enclosing scroll area (and a
// row either side, so Tab can reach the next one): thousands of sibling widgets make every paint
// slow. A card keeps its app while it stays in view; cards leaving the view are reused.
// Assistive tools still read one button per app: the made card's, else a light stand-in with the
// same name, description and actions (`accessibleEntry`).
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(QWidget* parent = nullptr);
    ~CardGrid() override;
    void setApps(const std::vector<const AppData*>& apps, const std::shared_ptr<const Metrics>& m);
    // The cards made, in the apps' order: those near the view and a focused one.
    const std::vector<AppCard*>& cards() const { return cards_; }
    // Every app's id in the grid's order, made or not.
    QStringList appIds() const;
    int columns() const { return columns_; }

    int appCount() const { return int(apps_.size()); }
    const AppData* appAt(int index) const;
    const std::shared_ptr<const Metrics>& metrics() const { return metrics_; }
    // The card made for app `index`, or null.
    AppCard* madeCard(int index) const;
    // The app a made card shows, or -1 (a spare card shows none).
    int indexOf(const AppCard* card) const;
    // Where app `index`'s card goes, in the grid's coordinates.
    QRect slotOf(int index) const { return slot(index); }
    // Makes app `index`'s card if needed, scrolls it into view and focuses it.
    AppCard* focusApp(int index, Qt::FocusReason reason = Qt::OtherFocusReason);
    // App `index` as assistive tools read it: its card's interface, else a stand-in.
    QAccessibleInterface* accessibleEntry(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }

Q_SIGNALS:
    void open(const QString& appId);

protected:
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void fill();
    void fillOnce();
    void watchScrollArea();
    QRect viewRect() const;
    QRect slot(int index) const;
    AppCard* take(int index);
    void forgetEntries();
    void keepFocusedApp();

    std::vector<const AppData*> apps_;
    std::shared_ptr<const Metrics> metrics_;
    CardStatNeeds needs_{};
    std::map<int, AppCard*> live_;            // by the app's index
    std::vector<AppCard*> cards_;             // live_'s cards in order
    std::vector<AppCard*> spare_;             // hidden, ready for reuse
    AppCard* chainHead_ = nullptr;            // the card first in the focus chain
    QPointer<QWidget> viewport_;              // of the scroll area the grid is in
    mutable std::map<int, unsigned> entries_; // stand-ins made so far, by index -> interface id
    int columns_ = 1;
    int minCard_ = 0; // the narrowest card the figures fit
    bool filling_ = false, fillAgain_ = false;
};

} // namespace veyra
