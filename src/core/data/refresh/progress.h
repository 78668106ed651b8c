#pragma once

#include <functional>

namespace veyra {

// Counts the apps of one refresh as their parts are listed and done, and tells the listener
// after each change: apps done of the apps known so far (the App Store's join when its list
// arrives, after the Play apps).
class RefreshProgress {
public:
    using Listener = std::function<void(int done, int total)>;
    explicit RefreshProgress(Listener listener) : listener_(std::move(listener)) {}

    void listed(int apps) {
        total_ += apps;
        tell();
    }
    void appDone() {
        ++done_;
        tell();
    }

private:
    void tell() const {
        if (listener_) listener_(done_, total_);
    }
    Listener listener_;
    int done_ = 0, total_ = 0;
};

} // namespace veyra
