#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

class HttpClient;

// The one loader of store pictures (icons, feature graphics) for the whole program: memory
// cache, then a disk cache in the platform's cache directory, then the network (at most six
// downloads at a time). A failed load, an answer that is not an image or one over 4 MiB gives
// no image; it never throws.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxBytes = 4 * 1024 * 1024;
    static constexpr int maxParallel = 6;

    // `cacheDir` empty: QStandardPaths::CacheLocation + "/images". `client` null: a plain one.
    explicit ImageLoader(std::shared_ptr<HttpClient> client = nullptr, QString cacheDir = {},
                         QObject* parent = nullptr);
    ~ImageLoader() override;

    // The program's loader (made on first use). Tests and tools may replace it.
    static ImageLoader& instance();
    static void setInstance(ImageLoader* loader); // not owned; null restores the default

    // At once from memory, if there.
    std::optional<QImage> cached(const QString& url) const;
    // Memory, disk, then network; null image on failure.
    QCoro::Task<QImage> load(QString url);
    // From memory or disk only (no network): what the next start would show at once.
    QCoro::Task<QImage> loadCached(QString url);
    // When off, load() stops after the disk cache (screenshots, offline tools).
    void setNetworkEnabled(bool on) { network_ = on; }
    // Loads started and not finished.
    int pending() const { return pending_; }
    QString cacheDir() const { return cacheDir_; }

Q_SIGNALS:
    void loaded(const QString& url);
    // Every started load has finished.
    void idle();

private:
    QCoro::Task<QImage> fetch(QString url);
    QString diskPath(const QString& url) const;
    void finish();
    // Suspends the caller until wake() of the same list; resumed from the event loop, and
    // never when the loader is gone.
    struct Wait {
        ImageLoader* loader;
        std::vector<std::coroutine_handle<>>* list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { list->push_back(h); }
        void await_resume() const noexcept {}
    };
    void wake(std::vector<std::coroutine_handle<>>& list);

    std::shared_ptr<HttpClient> client_;
    QString cacheDir_;
    QHash<QString, QImage> memory_;
    QHash<QString, std::vector<std::coroutine_handle<>>> inFlight_; // url -> callers waiting for it
    std::vector<std::coroutine_handle<>> slotWaiters_;
    int running_ = 0;
    int pending_ = 0;
    bool network_ = true;
};

} // namespace veyra
