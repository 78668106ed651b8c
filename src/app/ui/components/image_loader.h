#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <coroutine>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace veyra {

// The one loader of store pictures (icons, feature graphics) for the whole program: memory
// cache, then a disk cache in the platform's cache directory, then the network (at most six
// downloads at a time). Callers name the size in device pixels they show a picture at; it is
// decoded off the UI thread and scaled down to cover that size before it is kept. A failed
// load, an answer that is not an image or one over 4 MiB gives no image; it never throws.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxBytes = 4 * 1024 * 1024;
    static constexpr int maxParallel = 6;

    struct Limits {
        // A download ends here however steadily bytes arrive.
        int deadlineMs = 30000;
        // A download running this long is slow: slow ones hold at most maxParallel - 1 slots,
        // so one always turns over for new requests; a download turning slow past that is dropped.
        int slowMs = 4000;
        // A download ends after this long without a byte.
        int idleMs = 20000;
        // The memory cache keeps the pictures used last within this many bytes.
        qsizetype memoryBytes = qsizetype(128) << 20; // the cards of a 4K overview fit
    };

    // `cacheDir` empty: QStandardPaths::CacheLocation + "/images".
    explicit ImageLoader(QString cacheDir = {}, QObject* parent = nullptr);
    ~ImageLoader() override;

    // The program's loader (made on first use). Tests and tools may replace it.
    static ImageLoader& instance();
    static void setInstance(ImageLoader* loader); // not owned; null restores the default

    void setLimits(const Limits& limits);
    const Limits& limits() const { return limits_; }

    // At once from memory, if there (and then the last used).
    std::optional<QImage> cached(const QString& url, QSize shown) const;
    // Memory, disk, then network; null image on failure.
    QCoro::Task<QImage> load(QString url, QSize shown);
    // From memory or disk only (no network): what the next start would show at once.
    QCoro::Task<QImage> loadCached(QString url, QSize shown);
    // When off, load() stops after the disk cache (screenshots, offline tools).
    void setNetworkEnabled(bool on) { network_ = on; }
    // Loads started and not finished.
    int pending() const { return pending_; }
    QString cacheDir() const { return cacheDir_; }
    // Bytes of the pictures in the memory cache.
    qsizetype memoryUsed() const { return memory_.totalCost(); }

Q_SIGNALS:
    void loaded(const QString& url);
    // Every started load has finished.
    void idle();

private:
    QCoro::Task<QImage> fetch(QString url, QSize shown);
    // The body of a 2xx answer within maxBytes, else empty.
    QCoro::Task<QByteArray> download(QString url);
    QString diskPath(const QString& url) const;
    void remember(const QString& key, const QImage& image);
    void finish();
    void releaseSlot();
    // Suspends the caller until wake() of the same list; resumed from the event loop, or at
    // once when the loader goes away (closing_ is then set).
    struct Wait {
        std::vector<std::coroutine_handle<>>* list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { list->push_back(h); }
        void await_resume() const noexcept {}
    };
    void wake(std::vector<std::coroutine_handle<>>& list);

    QString cacheDir_;
    Limits limits_;
    QNetworkAccessManager* manager_;
    QThreadPool decoders_;
    QCache<QString, QImage> memory_;                                // "WxH url" -> scaled picture
    QHash<QString, std::vector<std::coroutine_handle<>>> inFlight_; // url -> callers waiting for it
    std::vector<std::coroutine_handle<>> slotWaiters_;
    std::vector<QPointer<QNetworkReply>> downloads_;
    int running_ = 0;
    int slow_ = 0;
    int pending_ = 0;
    bool network_ = true;
    bool closing_ = false;
};

} // namespace veyra
