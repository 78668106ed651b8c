#include "data/store/turns.h"

#include <QCoro/QCoroFuture>

namespace veyra {

QCoro::Task<Turns::Turn> Turns::take() {
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    const QFuture<void> previous = last_;
    last_ = mine->future();
    if (previous.isValid() && !previous.isFinished()) {
        auto waiting = previous;
        co_await waiting;
    }
    co_return Turn(std::move(mine));
}

} // namespace veyra
