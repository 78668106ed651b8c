#include "data/refresh/guard.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace veyra {

QCoro::Task<> timerWait(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace veyra
