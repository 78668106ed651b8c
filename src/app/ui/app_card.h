#pragma once

#include "figures/metrics.h"
#include "ui/overview_rules.h"

#include <QVariantAnimation>
#include <QWidget>

namespace veyra {

// One tile of the overview's cards: banner with status, identity and four figures. The
// whole card is a button: a click or Return opens the app.
class AppCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int bannerHeight = 112;
    static constexpr int cardHeight = 236;

    explicit AppCard(QWidget* parent = nullptr);
    void setData(const AppData& app, const Metrics& m);
    const QString& appId() const { return id_; }
    bool hovered() const { return hovered_; }
    AppStatus status() const { return status_; }
    const AppFigures& figures() const { return figures_; }
    const QString& subtitle() const { return subtitle_; }
    // The address the banner image is loaded from (empty without a feature graphic).
    const QString& bannerUrl() const { return bannerUrl_; }

    QSize sizeHint() const override { return {290, cardHeight}; }

Q_SIGNALS:
    void clicked(const QString& appId);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void setHovered(bool on);

    QString id_, title_, subtitle_, iconUrl_, bannerUrl_;
    StorePlatform platform_ = StorePlatform::android;
    AppStatus status_ = AppStatus::unknown;
    AppFigures figures_;
    bool hovered_ = false;
    double lift_ = 0; // 0..1, animated
    QVariantAnimation hover_;
};

// The cards in rows of floor(width ÷ 290) columns; cards are reused while the apps stay.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(QWidget* parent = nullptr);
    void setApps(const std::vector<const AppData*>& apps, const Metrics& m);
    const std::vector<AppCard*>& cards() const { return cards_; }
    int columns() const { return columns_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }

Q_SIGNALS:
    void open(const QString& appId);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    std::vector<AppCard*> cards_;
    int columns_ = 1;
};

} // namespace veyra
