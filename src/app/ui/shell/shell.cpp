/*
 * Builds the ready-phase window content as a stacked widget that shows either a first-fetch screen
 * (a busy bar, or the failure with a retry button) or the main layout of sidebar, top bar, notice
 * bar and a slot holding one page. Each controller state change and each user choice (open app,
 * search, range) sets a field and calls rebuild. rebuild makes a fresh Metrics for the range it
 * can show and pushes it to the sidebar, top bar, notice bar and page. Ranges read from the
 * history arrive later through the loadRange coroutine, and until one does the page keeps its
 * previous range. place and restore capture the user's position and put it back after the window
 * is rebuilt.
 */
#include "ui/shell/shell.h"

#include "figures/format.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/components/bucket_editor.h"
#include "ui/components/notice_bar.h"
#include "ui/components/page_parts.h"
#include "ui/components/run_action.h"
#include "ui/overview/overview_page.h"
#include "ui/search/search_page.h"
#include "ui/shell/export_action.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/top_bar.h"
#include "ui/style/theme.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace veyra {

namespace {

// "a reason." without a doubled stop.
QString sentence(QString text) {
    // Trailing stops are chopped one at a time, so "timeout.." becomes "timeout" before exactly
    // one stop is added back; an empty or blank message yields a bare ".".
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QLatin1Char('.');
}

// A one-pixel line between the layout's parts; only one dimension is fixed, so the layout
// stretches the other.
QFrame* divider(QFrame::Shape shape) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame); // the look paints it in the border colour
    line->setProperty("divider", true);
    if (shape == QFrame::VLine)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

} // namespace

// The bar has text only over cached data: without a snapshot the first-fetch screen stands in its
// place, so the result stays empty.
NoticeBarData shellNotice(const DashboardState& state) {
    if (!state.snapshot) return {};
    // The final flag is false while the browser sign-in is already under way and true once the
    // session is signed out, so these two cases differ only in text and that flag.
    if (state.phase == Phase::signingIn)
        return {t("Tarayıcıda onay bekleniyor…", "Waiting for the browser…"),
                t("Yeniden giriş yap", "Sign in again"), NoticeBarData::warning, false};
    if (state.phase == Phase::needsSignIn)
        return {t("Oturum kapandı: ", "Signed out: ") + sentence(state.message.value_or(QString())),
                t("Yeniden giriş yap", "Sign in again"), NoticeBarData::warning, true};
    // In the ready phase a message means the last refresh failed; with no message there is nothing
    // to report.
    if (state.phase != Phase::ready || !state.message) return {};
    // The failure text names when the shown data was fetched, for example "Couldn't refresh:
    // timeout. Showing data from <fetchedAt>.", and its final flag is false while another refresh
    // runs.
    const QString when = fmtDateTime(state.snapshot->fetchedAt);
    return {t("Yenilenemedi: ", "Couldn't refresh: ") + sentence(*state.message) + QLatin1Char(' ') +
                t(when + QStringLiteral(" tarihli veriler gösteriliyor."),
                  QStringLiteral("Showing data from ") + when + QLatin1Char('.')),
            t("Tekrar dene", "Try again"), NoticeBarData::error, !state.refreshing};
}

// Every child is created in the initializer list, so each member pointer is valid before the
// layouts below take and reparent them.
Shell::Shell(Controller* controller, PlatformRegistry platform, Endpoints endpoints, QWidget* parent)
    : QWidget(parent), controller_(controller), platform_(std::move(platform)),
      endpoints_(std::move(endpoints)), stack_(new QStackedWidget), firstFetch_(new QWidget),
      firstText_(new QLabel), firstError_(new QLabel),
      tryAgain_(new QPushButton(t("Tekrar dene", "Try again"))), main_(new QWidget), sidebar_(new Sidebar),
      topBar_(new TopBar), notice_(new NoticeBar), slot_(new QWidget) {
    setObjectName(QStringLiteral("shell"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);

    // No snapshot yet: the first fetch, or why it failed.
    auto* first = new QVBoxLayout(firstFetch_);
    // Stretches above and below centre the busy bar, texts and button vertically.
    first->addStretch();
    // rebuild looks this bar up by type with findChild to hide it when the first fetch fails.
    auto* bar = parts::busyBar(160);
    bar->setObjectName(QStringLiteral("firstFetchBusy"));
    first->addWidget(bar, 0, Qt::AlignCenter);
    firstText_->setObjectName(QStringLiteral("firstFetchText"));
    // Plain text keeps a message such as "a<b" from being read as markup.
    firstText_->setTextFormat(Qt::PlainText);
    firstText_->setText(t("Veriler ilk kez çekiliyor…", "Fetching your data for the first time…"));
    firstText_->setAlignment(Qt::AlignCenter);
    first->addWidget(firstText_, 0, Qt::AlignCenter);
    firstError_->setTextFormat(Qt::PlainText);
    firstError_->setWordWrap(true);
    firstError_->setObjectName(QStringLiteral("firstFetchError"));
    firstError_->setProperty("error", true);
    firstError_->setMaximumWidth(520);
    firstError_->setAlignment(Qt::AlignCenter);
    first->addWidget(firstError_, 0, Qt::AlignCenter);
    tryAgain_->setObjectName(QStringLiteral("tryAgain"));
    tryAgain_->setDefault(true);
    // Retrying only asks the controller; rebuild swaps the screen when stateChanged follows.
    connect(tryAgain_, &QPushButton::clicked, this, [this] { controller_->refresh(); });
    first->addWidget(tryAgain_, 0, Qt::AlignCenter);
    first->addStretch();
    // The first-fetch screen is added first, so it is the stack's current page until rebuild picks
    // one.
    stack_->addWidget(firstFetch_);

    auto* row = new QHBoxLayout(main_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(divider(QFrame::VLine));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(topBar_);
    column->addWidget(divider(QFrame::HLine));
    column->addWidget(notice_);
    // slot_ holds the single current page; showPage adds each new page to this layout.
    auto* slotLayout = new QVBoxLayout(slot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the page all the height the top bar and notice bar leave.
    column->addWidget(slot_, 1);
    row->addLayout(column, 1);
    stack_->addWidget(main_);

    connect(sidebar_, &Sidebar::open, this, &Shell::open);
    connect(sidebar_, &Sidebar::searchReviews, this, &Shell::openSearch);
    // Links are opened only when the platform registered a URL opener; without one the click does
    // nothing.
    connect(sidebar_, &Sidebar::openUrl, this, [this](const QString& url) {
        if (platform_.urlOpener) platform_.urlOpener->open(url);
    });
    connect(topBar_, &TopBar::rangePicked, this, &Shell::setRange);
    connect(topBar_, &TopBar::refreshClicked, this, [this] { controller_->refresh(); });
    connect(topBar_, &TopBar::exportClicked, this, &Shell::exportShown);
    connect(topBar_, &TopBar::settingsClicked, this, &Shell::settingsRequested);
    // The notice's button does what its text offers: a refresh in the ready phase (the refresh
    // error), a sign-in in any other phase (signed out, or waiting for the browser).
    connect(notice_, &NoticeBar::actionClicked, this, [this] {
        const Phase phase = controller_->state().phase;
        runAction(phase == Phase::ready ? controller_->refresh() : controller_->signIn(), this);
    });
    // Every state change rebuilds from controller_->state(), so the shell keeps no copy of the
    // state.
    connect(controller_, &Controller::stateChanged, this, &Shell::rebuild);
    // Progress goes straight to the top bar without a rebuild, together with the controller's
    // refreshing flag.
    connect(controller_, &Controller::progressChanged, topBar_, [this](int done, int total) {
        topBar_->setProgress(controller_->state().refreshing, {done, total});
    });
    installShortcuts();
    // One rebuild now so the right screen shows before the first state change.
    rebuild();
}

// Each shortcut is window-wide, so it fires whichever child has focus.
void Shell::installShortcuts() {
    // Ctrl stands for Cmd on macOS.
    auto add = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { controller_->refresh(); });
    // Ctrl+F focuses the sidebar's app filter and selects its text, so typing replaces the old
    // filter.
    add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        sidebar_->search()->setFocus();
        sidebar_->search()->selectAll();
    });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] { openSearch(); });
    // Ctrl+1 to Ctrl+5 pick the ranges from 7 days up to the whole history.
    add(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { setRange(Range::d7); });
    add(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { setRange(Range::d28); });
    add(QKeySequence(Qt::CTRL | Qt::Key_3), [this] { setRange(Range::d90); });
    add(QKeySequence(Qt::CTRL | Qt::Key_4), [this] { setRange(Range::year); });
    add(QKeySequence(Qt::CTRL | Qt::Key_5), [this] { setRange(Range::whole); });
    // Emitting the top bar's signal runs the same exportShown path as its button.
    add(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { Q_EMIT topBar_->exportClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { Q_EMIT settingsRequested(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });
    // Back from an app page; Escape first clears a search being typed.
    add(QKeySequence(Qt::Key_Escape), [this] {
        // Escape acts in steps: it clears the typed filter first, then goes back to the overview
        // from an app or search page, and otherwise does nothing.
        QLineEdit* search = sidebar_->search();
        if (search->hasFocus() && !search->text().isEmpty())
            search->clear();
        else if (!shownApp().isEmpty() || searching_)
            open(QString());
    });
    add(QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        if (!shownApp().isEmpty()) open(QString());
    });
    // Only an app page has tabs. Adding 4 before the modulo keeps the index in 0..3 when stepping
    // back: from tab 0, (0 - 1 + 4) % 4 = 3.
    const auto nextTab = [this](int step) {
        if (auto* app = qobject_cast<app_page::AppPage*>(page_))
            app->setTab(app_page::AppPage::Tab((int(app->tab()) + step + 4) % 4));
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [nextTab] { nextTab(1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [nextTab] { nextTab(1); });
    // Qt reports Shift+Tab as Key_Backtab, so both forms of Ctrl+Shift+Tab are bound.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [nextTab] { nextTab(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [nextTab] { nextTab(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [nextTab] { nextTab(-1); });
}

// Nothing is exported before the first snapshot, while metrics_ is empty.
void Shell::exportShown() {
    if (!metrics_) return;
    const QString shown = shownApp();
    // The app is looked up in the metrics' snapshot, which for a history range is the ranged one;
    // with no app page shown the export covers the metrics alone.
    const AppData* app = shown.isEmpty() ? nullptr : metrics_->snapshot().find(shown);
    exportCsv(this, platform_.fileDialogs, platform_.urlOpener, *metrics_,
              app ? std::optional<AppData>(*app) : std::nullopt);
}

// The overview page lives inside a scroll area, so findChild digs it out; an empty pageApp_ marks
// the overview, and the search page's "#search" key excludes it.
OverviewPage* Shell::overview() const {
    return page_ && pageApp_.isEmpty() ? page_->findChild<OverviewPage*>() : nullptr;
}

// The picked range is stored, not the shown one, so a range still loading is asked for again after
// a restore. Only the fields of the page kind shown are filled; the rest keep their defaults.
ShellPlace Shell::place() const {
    ShellPlace p;
    p.range = wanted_;
    p.openApp = open_;
    p.search = sidebar_->search()->text();
    if (OverviewPage* o = overview()) {
        p.sort = o->sort();
        p.cards = o->cardsMode();
        p.filter = o->storedFilter();
        if (auto* scroll = qobject_cast<QScrollArea*>(page_)) p.scroll = scroll->verticalScrollBar()->value();
    } else if (auto* app = qobject_cast<app_page::AppPage*>(page_)) {
        p.tab = app->tab();
        p.stars = app->reviewsTab()->starFilter();
        p.unanswered = app->reviewsTab()->unansweredOnly();
        p.changedAfterReply = app->reviewsTab()->changedOnly();
        p.scroll = app->reviewsTab()->view()->verticalScrollBar()->value();
    } else if (auto* page = qobject_cast<search::SearchPage*>(page_)) {
        p.searchPage = true;
        p.searchForm = page->form();
    }
    return p;
}

// The fields are set before rebuild, so the rebuilt page is already the right kind and app; that
// page's own settings are applied afterwards.
void Shell::restore(const ShellPlace& p) {
    wanted_ = p.range;
    open_ = p.openApp;
    searching_ = p.searchPage;
    sidebar_->search()->setText(p.search);
    rebuild();
    if (OverviewPage* o = overview()) {
        o->setSort(p.sort);
        o->setCardsMode(p.cards);
        o->setStoredFilter(p.filter);
    } else if (auto* app = qobject_cast<app_page::AppPage*>(page_)) {
        app->setTab(app_page::AppPage::Tab(p.tab));
        app->reviewsTab()->setStarFilter(p.stars);
        app->reviewsTab()->setUnansweredOnly(p.unanswered);
        app->reviewsTab()->setChangedOnly(p.changedAfterReply);
    } else if (auto* page = qobject_cast<search::SearchPage*>(page_)) {
        page->setForm(p.searchForm);
    }
    // The scroll range is known once the page is laid out.
    QPointer<QWidget> page = page_;
    const int scroll = p.scroll;
    // A zero-delay timer runs after the event loop has laid the page out, when the scroll bar's
    // range is known.
    QTimer::singleShot(0, this, [this, page, scroll] {
        if (!page || page != page_) return;
        if (auto* area = qobject_cast<QScrollArea*>(page.data()))
            area->verticalScrollBar()->setValue(scroll);
        else if (auto* app = qobject_cast<app_page::AppPage*>(page.data()))
            app->reviewsTab()->view()->verticalScrollBar()->setValue(scroll);
    });
}

bool Shell::showsFirstFetch() const {
    return stack_->currentWidget() == firstFetch_;
}

// An id the snapshot lacks counts as no app, so the overview shows while open_ keeps the id, and
// the app page comes back once a later snapshot holds it again.
QString Shell::shownApp() const {
    if (open_.isEmpty() || !metrics_ || !metrics_->snapshot().find(open_)) return {};
    return open_;
}

// An empty id opens the overview, and opening anything leaves the search page.
void Shell::open(const QString& appId) {
    open_ = appId;
    searching_ = false;
    rebuild();
}

// rebuild runs first so page_ is already the search page when its field gets focus.
void Shell::openSearch() {
    open_.clear();
    searching_ = true;
    rebuild();
    if (auto* page = qobject_cast<search::SearchPage*>(page_)) {
        page->field()->setFocus();
        page->field()->selectAll();
    }
}

// When the app is not in the snapshot, open shows the overview, page_ is no AppPage, and nothing
// more happens. The filters are cleared so that none of them can hide the wanted row.
void Shell::openReview(const QString& appId, const QString& reviewId, qint64 atMicros) {
    open(appId);
    auto* app = qobject_cast<app_page::AppPage*>(page_);
    if (!app) return;
    app->setTab(app_page::AppPage::reviews);
    const QPointer<app_page::ReviewsTab> tab = app->reviewsTab();
    tab->setStarFilter(std::nullopt);
    tab->setUnansweredOnly(false);
    tab->setChangedOnly(false);
    // A long list is filtered on a worker, and the history's reviews join it later: the row is
    // there once the model has its rows and the history has answered. A review only the history
    // holds, older than the picked range, shows under a range that reaches back to it.
    const QPointer<app_page::ReviewsView> view = tab->view();
    const QPointer<Shell> self(this);
    const DateTime at = DateTime::fromMicros(atMicros);
    // Returns true when done (row selected, no range can reveal it, or the shell, tab or view is
    // gone) and false to wait for the next model reset. It waits while the model filters, the tab
    // keeps loading, or a history range is still being read.
    const auto select = [self, tab, view, reviewId, at] {
        if (!self || !tab || !view) return true;
        app_page::ReviewsModel* model = view->reviews();
        if (!model || model->filtering() || tab->loadingKept() || self->loadingRange()) return false;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->review(row).id == std::string_view(reviewId.toUtf8())) {
                const QModelIndex index = model->index(row);
                view->setCurrentIndex(index);
                view->scrollTo(index, QAbstractItemView::PositionAtTop);
                view->setFocus();
                return true;
            }
        // If the review was not found, it is older than the picked range only when at is before
        // that range's start. Example: under 28 days, a review from before that start but not
        // before the year's start widens to the year; an older one widens to the whole history;
        // then it waits.
        const Range picked = self->pickedRange();
        if (picked == Range::whole || !(at < picked.start())) return true;
        self->setRange(at < Range::year.start() ? Range::whole : Range::year);
        return false;
    };
    // First try at once, in case the rows are already there.
    if (select()) return;
    // Making `once` a child of the view ends the connection with the view, and deleting it after a
    // finished try disconnects it, so each wait ends after the first reset that finishes.
    auto* once = new QObject(view);
    connect(view->reviews(), &QAbstractItemModel::modelReset, once, [select, once] {
        if (select()) once->deleteLater();
    });
}

// Only the picked range changes here; rebuild decides whether its data is ready to show.
void Shell::setRange(Range range) {
    wanted_ = range;
    rebuild();
}

void Shell::askRange(const SnapshotPtr& snapshot) {
    // Repeated rebuilds while the same range loads over the same snapshot start no second read; an
    // expired snapshot makes lock() return null, so a read for a dropped snapshot never counts as
    // running.
    if (loading_ && loadingRange_ == wanted_ && loadingBase_.lock() == snapshot) return;
    loading_ = true;
    loadingRange_ = wanted_;
    loadingBase_ = snapshot;
    loadRange(wanted_, snapshot);
}

// The QPointer guards against the shell being destroyed while the read is awaited; the result is
// passed through a shared holder because the inner task writes it.
QCoro::Task<> Shell::loadRange(Range range, SnapshotPtr snapshot) {
    QPointer<Shell> self(this);
    auto made = std::make_shared<std::shared_ptr<const RangedSnapshot>>();
    auto load = [](Controller* controller, Range r,
                   std::shared_ptr<std::shared_ptr<const RangedSnapshot>> into) -> QCoro::Task<> {
        auto loading = controller->loadRange(r);
        *into = co_await loading;
    };
    // runAction gives back whether the read succeeded.
    auto running = runAction(load(controller_, range, made), this);
    const bool ok = co_await running;
    if (!self) co_return;
    // A later read (another range, a newer snapshot) owns the mark now.
    if (!(loadingRange_ == range) || loadingBase_.lock() != snapshot) co_return;
    loading_ = false;
    // The result is kept only while the controller still shows the snapshot it was read for;
    // otherwise it is dropped and the next rebuild asks again.
    if (ok && *made && controller_->state().snapshot == snapshot) {
        ranged_ = *made;
        rangedRange_ = range;
        rangedBase_ = snapshot;
    } else if (!ok && wanted_ == range) {
        // The failure was shown. The page stays on what it shows, or on the snapshot's longest
        // range when what it shows is the range that failed.
        wanted_ = range_ == range ? Range::d90 : range_;
    }
    rebuild();
}

// Reads the controller's state and shows either the first-fetch screen or the main layout, with
// one new Metrics shared by every part.
void Shell::rebuild() {
    const DashboardState& state = controller_->state();
    if (!state.snapshot) {
        // A failed first fetch says why and offers another try; a running one shows progress.
        const bool failed = state.message && !state.refreshing;
        firstText_->setVisible(!failed);
        firstFetch_->findChild<QProgressBar*>()->setVisible(!failed);
        firstError_->setText(failed ? *state.message : QString());
        firstError_->setVisible(failed);
        tryAgain_->setVisible(failed);
        stack_->setCurrentWidget(firstFetch_);
        // Dropping the metrics lets exportShown and overview readers see that there is no data.
        metrics_.reset();
        return;
    }
    stack_->setCurrentWidget(main_);
    // Ranges not read from the history come straight from the snapshot. A history range is taken
    // from the held result, then from one the controller already has ready, and otherwise a read
    // is started.
    if (!wanted_.fromHistory()) {
        range_ = wanted_;
    } else if (ranged_ && rangedRange_ == wanted_ && rangedBase_.lock() == state.snapshot) {
        range_ = wanted_;
    } else if (auto ready = controller_->rangedSnapshot(wanted_)) {
        ranged_ = std::move(ready);
        rangedRange_ = wanted_;
        rangedBase_ = state.snapshot;
        range_ = wanted_;
    } else {
        // Until it comes the page keeps what it shows, labelled with its own range.
        askRange(state.snapshot);
    }
    // range_ may still name a history range whose data is no longer held, for example after
    // ranged_ was replaced by another range; it then falls back to 28 days rather than read
    // ranged_ for a range it does not hold.
    if (range_.fromHistory() && !(ranged_ && rangedRange_ == range_)) range_ = Range::d28;
    auto metrics = std::make_shared<Metrics>(range_.fromHistory() ? ranged_->snapshot : state.snapshot,
                                             range_, state.settings.overrides);
    if (range_.fromHistory()) metrics->reachBack(ranged_->firstDay, ranged_->revenueSince);
    metrics_ = std::move(metrics);
    const Metrics& m = *metrics_;

    // shown is null when no app is open or the snapshot lacks it, and everything below treats that
    // case as the overview or the search page.
    const AppData* shown = open_.isEmpty() ? nullptr : m.snapshot().find(open_);
    std::vector<SidebarApp> apps;
    apps.reserve(m.snapshot().apps.size());
    for (const AppData& a : m.snapshot().apps) {
        apps.push_back({a.app.id.toQString(), a.app.title.toQString(),
                        a.iconUrl ? std::optional<QString>(a.iconUrl->toQString()) : std::nullopt,
                        m.status(a), aboveThreshold(m, a), int(m.unanswered(a)), a.app.platform});
    }
    // The sidebar marks an app only while its page is actually shown.
    sidebar_->setContent(std::move(apps), shown ? open_ : QString(), state.update, searching_);
    // The top bar learns of the search page only when no app page covers it.
    topBar_->setData(shown, wanted_, state, searching_ && !shown);
    topBar_->setRangeLoading(loadingRange());
    notice_->setData(shellNotice(state));
    // noBuckets is true when the settings hold no buckets; only the overview uses it.
    showPage(shown, state.settings.buckets.empty());
    // The search page gets the snapshot's app ids and titles on each rebuild, so its app list
    // follows the data.
    if (auto* page = qobject_cast<search::SearchPage*>(page_)) {
        std::vector<std::pair<QString, QString>> titles;
        for (const AppData& a : m.snapshot().apps)
            titles.emplace_back(a.app.id.toQString(), a.app.title.toQString());
        page->setApps(titles);
    }
}

void Shell::showPage(const AppData* app, bool noBuckets) {
    // The search page stands for no app: it takes a name no store id has.
    const QString searchPage = QStringLiteral("#search");
    // The key is the app id, "#search", or empty for the overview, and pageApp_ stores it.
    const QString wanted = app ? app->app.id.toQString() : searching_ ? searchPage : QString();
    // A new page only for another kind of page or another app; otherwise new values.
    if (!page_ || wanted != pageApp_) {
        QWidget* next = nullptr;
        if (wanted == searchPage) {
            auto* page = new search::SearchPage(controller_);
            connect(page, &search::SearchPage::openReview, this, &Shell::openReview);
            next = page;
        } else if (app) {
            auto* page = new app_page::AppPage({controller_, platform_.urlOpener, endpoints_}, wanted);
            page->setObjectName(QStringLiteral("appPage"));
            page->setProperty("appId", wanted);
            next = page;
        } else {
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("overviewScroll"));
            scroll->setAccessibleName(t("Genel bakış", "Overview")); // a Tab stop: arrows scroll it
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto* overview = new OverviewPage(controller_);
            connect(overview, &OverviewPage::open, this, &Shell::open);
            connect(overview, &OverviewPage::openReportsPage, this, [this] {
                if (platform_.urlOpener)
                    platform_.urlOpener->open(BucketEditor::consolePage(endpoints_.playConsole));
            });
            scroll->setWidget(overview);
            next = scroll;
        }
        // The new page is added before the old one leaves, so the slot is never empty.
        slot_->layout()->addWidget(next);
        // deleteLater frees the old page only once control returns to the event loop, so it is
        // hidden at once to take it out of view now.
        if (page_) page_->deleteLater();
        if (page_) page_->hide();
        page_ = next;
        pageApp_ = wanted;
    }
    // The cast holds because a non-null app makes the key that app's id, and a page of that key is
    // always made as an AppPage. The search page gets neither call; it is filled by setApps in
    // rebuild.
    if (app)
        static_cast<app_page::AppPage*>(page_)->setData(metrics_);
    else if (OverviewPage* o = overview())
        o->setData(metrics_, noBuckets);
}

} // namespace veyra
