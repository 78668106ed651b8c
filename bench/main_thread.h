#pragma once
// How long the main thread stays away from its event loop, for the benchmarks of the window:
// every outermost event timed, and a probe posted from another thread every 2 ms.
#include <QApplication>
#include <QString>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace veyra::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Times every event the main thread handles at the outermost level (nested sends belong to
// their outer event), while `measuring`. Main-thread use only.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    double longestMs = 0;
    QString longestWhat;
    int over50 = 0;
    // Every event over `listOver` ms: when it started (from `since`), how long, what.
    struct Long {
        double atMs, ms;
        QString what;
    };
    std::vector<Long> longOnes;
    double listOver = 50;
    Clock::time_point since = Clock::now();
    QWidget* watched = nullptr; // its first paint is noted
    Clock::time_point watchedPainted{};

    bool notify(QObject* receiver, QEvent* event) override {
        // Other threads deliver their own objects' events here too; they are not counted.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint && receiver == watched && watchedPainted == Clock::time_point{}) {
            const bool r = nested(receiver, event);
            watchedPainted = Clock::now();
            return r;
        }
        if (depth_ > 0 || !measuring) return nested(receiver, event);
        const QEvent::Type type = event->type();
        const QString name = QString::fromLatin1(receiver->metaObject()->className());
        const Clock::time_point start = Clock::now();
        const bool r = nested(receiver, event);
        const double ms = msSince(start);
        const QString what = name + QStringLiteral(" event %1").arg(int(type));
        if (ms > 50) ++over50;
        if (ms > listOver) longOnes.push_back({msSince(since, start), ms, what});
        if (ms > longestMs) {
            longestMs = ms;
            longestWhat = what;
        }
        return r;
    }

private:
    bool nested(QObject* receiver, QEvent* event) {
        ++depth_;
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        return r;
    }
    int depth_ = 0;
};

// Posts a stamp to the main thread every 2 ms and keeps the longest wait for one.
class Probe {
public:
    explicit Probe(QObject* target) : target_(target) {}
    ~Probe() { stop(); }
    void start() {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                const Clock::time_point sent = Clock::now();
                QMetaObject::invokeMethod(
                    target_,
                    [this, sent] {
                        const double waited = msSince(sent);
                        if (waited > longest_) longest_ = waited;
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    double longestMs() const { return longest_; }
    // The longest wait so far, and a new count from now; on the main thread.
    double takeLongest() { return std::exchange(longest_, 0.0); }

private:
    QObject* target_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    double longest_ = 0; // written on the main thread only
};

} // namespace veyra::bench
