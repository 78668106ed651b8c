#include "headless.h"

#include "data/http/failure.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "figures/metrics.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/components/accessible.h"
#include "ui/components/image_loader.h"
#include "ui/components/toast.h"
#include "ui/shell/export_action.h"
#include "ui/shell/veyra_app.h"
#include "ui/shots/shot_pages.h"
#include "ui/style/logo.h"
#include "ui/style/metrics.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QAccessible>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QMetaEnum>
#include <QPainter>
#include <QTimer>
#include <boost/json.hpp>

namespace veyra::dev {

namespace {

// How long a shot waits for pictures to download.
constexpr int shotImageWaitMs = 8000;

struct Stored {
    Settings settings;
    SnapshotPtr snapshot;
    bool hasAppStore = false;
};

// Reads the directory as the program would at start, without signing in.
QCoro::Task<Stored> readStored(QString dataDir) {
    if (!QDir(dataDir).exists()) throw FileError(QStringLiteral("No such directory: ") + dataDir);
    auto opening = LocalFiles::openAt(dataDir);
    auto files = co_await opening;
    auto repo = std::make_shared<Repository>(files);
    Stored s;
    auto reading = repo->settings();
    s.settings = co_await reading;
    auto asc = repo->ascCredentials();
    s.hasAppStore = (co_await asc).has_value();
    auto cached = repo->cached();
    s.snapshot = co_await cached;
    L10n::setLang(L10n::resolve(s.settings.language.view()));
    co_return s;
}

// A reviews tab merging the history's reviews with the snapshot's, or whose list is still being laid
// out: a list laid out in batches paints no row until its last batch.
bool mergingReviews(const QWidget& window) {
    const auto tabs = window.findChildren<app_page::ReviewsTab*>();
    return std::any_of(tabs.begin(), tabs.end(), [](const app_page::ReviewsTab* t) {
        const app_page::ReviewsView* view = t->view();
        const QAbstractItemModel* model = view->model();
        const bool placed = !model || model->rowCount() == 0 ||
                            view->visualRect(model->index(model->rowCount() - 1, 0)).isValid();
        return t->isVisible() && (t->loadingKept() || !placed);
    });
}

QCoro::Task<> settle(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

boost::json::object nodeJson(QAccessibleInterface* node, const QPoint& origin, int depth) {
    static const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    boost::json::object o;
    const char* role = roles.valueToKey(node->role());
    o["role"] = role ? role : "Unknown";
    auto text = [&](QAccessible::Text t) {
        const QByteArray u = node->text(t).toUtf8();
        return boost::json::string(u.constData(), size_t(u.size()));
    };
    // What an assistive tool receives: the value only where a text or value interface gives it.
    o["name"] = text(QAccessible::Name);
    const QByteArray value = accessibleValue(node).toUtf8();
    o["value"] = boost::json::string(value.constData(), size_t(value.size()));
    o["description"] = text(QAccessible::Description);
    boost::json::array actions;
    if (QAccessibleActionInterface* a = node->actionInterface())
        for (const QString& name : a->actionNames()) {
            const QByteArray u = name.toUtf8();
            actions.emplace_back(boost::json::string(u.constData(), size_t(u.size())));
        }
    o["actions"] = std::move(actions);
    const QRect r = node->rect().translated(-origin);
    o["rect"] = boost::json::array{r.x(), r.y(), r.width(), r.height()};
    boost::json::array children;
    if (depth < 64) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* c = node->child(i);
            if (!c || !c->isValid() || c->state().invisible) continue;
            children.push_back(nodeJson(c, origin, depth + 1));
        }
    }
    o["children"] = std::move(children);
    return o;
}

} // namespace

QByteArray accessibilityJson(QWidget* root) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(root);
    if (!node) return "{}";
    const QPoint origin = root->mapToGlobal(QPoint(0, 0));
    const std::string text = boost::json::serialize(nodeJson(node, origin, 0));
    return QByteArray(text.data(), qsizetype(text.size()));
}

QCoro::Task<int> exportOnce(ExportOptions options, Say error) {
    const std::optional<Range> range = Range::ofDays(options.range);
    if (!range || range->fromHistory()) {
        error(QStringLiteral("--range must be 7, 28 or 90"));
        co_return 1;
    }
    try {
        auto reading = readStored(options.dataDir);
        const Stored stored = co_await reading;
        if (!stored.snapshot) {
            error(QStringLiteral("No cached snapshot in ") + options.dataDir);
            co_return 1;
        }
        const Metrics metrics(stored.snapshot, *range, stored.settings.overrides);
        const AppData* app = nullptr;
        if (options.page != QLatin1String("overview")) {
            app = stored.snapshot->find(options.page);
            if (!app) {
                error(QStringLiteral("No app with the store id %1 in the snapshot").arg(options.page));
                co_return 1;
            }
        }
        auto writing = writeExport(options.out, exportCsvBytes(metrics, app));
        co_await writing;
    } catch (const std::exception& e) {
        error(failureText(e));
        co_return 1;
    }
    co_return 0;
}

QCoro::Task<int> shotOnce(ShotOptions options, Say error) {
    const std::optional<Range> range = Range::ofDays(options.range);
    if (!range) {
        error(QStringLiteral("--range must be 7, 28, 90, 365 or all"));
        co_return 1;
    }
    const auto page = shotPage(options.page);
    if (!page) {
        error(QStringLiteral("Unknown page %1; known: %2")
                  .arg(options.page, shotPageNames().join(QStringLiteral(", "))));
        co_return 1;
    }
    Stored stored;
    try {
        auto reading = readStored(options.dataDir);
        stored = co_await reading;
    } catch (const std::exception& e) {
        error(failureText(e));
        co_return 1;
    }

    style::motion::setEnabled(false);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::apply(*app);
    // Pictures the disk cache lacks are fetched into it (the only network a shot uses), within
    // the bounded wait below: a shot shows what a window would, not what an earlier one loaded.
    ImageLoader loader;
    ImageLoader::Limits limits = loader.limits();
    limits.deadlineMs = shotImageWaitMs;
    limits.idleMs = shotImageWaitMs;
    loader.setLimits(limits);
    ImageLoader::setInstance(&loader);

    DashboardState state;
    state.phase = Phase::ready;
    state.snapshot = stored.snapshot;
    state.settings = stored.settings;
    state.hasAppStore = stored.hasAppStore;
    StillController controller(state);
    const SnapshotPtr cached = stored.snapshot;
    controller.setHistory(std::make_shared<History>(options.dataDir, [cached] { return cached; }));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Veyra"));
    window.setWindowIcon(style::logoIcon());
    // As the real window: never smaller than its minimum, never grown by what it holds.
    window.setMinimumSize(style::windowMinimum);
    window.resize(options.size);
    auto* root = new VeyraApp(&controller, PlatformRegistry{});
    window.setCentralWidget(root);
    new ToastArea(&window);
    window.show();

    ShotContext context{&window, root, &controller, *range, page->second};
    const QString refused = page->first(context);
    if (!refused.isEmpty()) {
        ImageLoader::setInstance(nullptr);
        error(refused);
        co_return 1;
    }
    // Let layouts settle and every icon the disk cache holds arrive (bounded).
    QElapsedTimer waited;
    waited.start();
    do {
        auto pausing = settle(20);
        co_await pausing;
    } while ((loader.pending() > 0 || controller.searching() > 0 || mergingReviews(window)) &&
             waited.elapsed() < shotImageWaitMs + 2000);
    auto last = settle(20);
    co_await last;

    if (window.size() != options.size) {
        ImageLoader::setInstance(nullptr);
        error(QStringLiteral("The window would not take %1x%2")
                  .arg(options.size.width())
                  .arg(options.size.height()));
        co_return 1;
    }
    QImage image(window.size() * options.scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(options.scale);
    image.fill(style::color::background);
    window.render(&image);
    int code = 0;
    if (!image.save(options.out, "PNG")) {
        error(QStringLiteral("Cannot write ") + options.out);
        code = 1;
    }
    if (code == 0 && options.a11yOut) {
        QFile f(*options.a11yOut);
        if (!f.open(QIODevice::WriteOnly) || f.write(accessibilityJson(&window)) < 0 || !f.flush()) {
            error(QStringLiteral("Cannot write ") + *options.a11yOut);
            code = 1;
        }
    }
    ImageLoader::setInstance(nullptr);
    co_return code;
}

} // namespace veyra::dev
