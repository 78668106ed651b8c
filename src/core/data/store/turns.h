#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace veyra {

// Lets coroutines on the UI thread run a step that spans waits one at a time, in the order
// they asked: a read-modify-write in its turn never starts from a state another one is about
// to replace.
class Turns {
public:
    // Held while the step runs; the next turn begins when it is destroyed.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&&) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (done_) done_->finish();
        }

    private:
        friend class Turns;
        explicit Turn(std::shared_ptr<QPromise<void>> done) : done_(std::move(done)) {}
        std::shared_ptr<QPromise<void>> done_;
    };

    // Completes once every turn asked for earlier has ended.
    QCoro::Task<Turn> take();

private:
    QFuture<void> last_;
};

} // namespace veyra
