#pragma once

#include <QCoro/QCoroTask>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

namespace detail {

template <class T, class R> struct Pool {
    const std::vector<T>* items;
    std::function<QCoro::Task<R>(const T&)> operation;
    std::vector<std::optional<R>> results;
    std::size_t next = 0;
    std::exception_ptr failure;
};

template <class T, class R> QCoro::Task<> poolWorker(std::shared_ptr<Pool<T, R>> pool) {
    while (pool->next < pool->items->size()) {
        const std::size_t index = pool->next++;
        try {
            auto running = pool->operation((*pool->items)[index]);
            pool->results[index].emplace(co_await running);
        } catch (...) {
            // This worker stops; the others finish the remaining items first.
            if (!pool->failure) pool->failure = std::current_exception();
            co_return;
        }
    }
}

} // namespace detail

// Runs `operation` over `items` with at most `workers` in flight (overlapping network
// waits on the UI thread) and gives the results in item order. A failing operation stops
// only its own worker; once all have stopped, the first failure is raised.
// `items` must outlive the returned task.
template <class T, class R>
QCoro::Task<std::vector<R>> pooled(const std::vector<T>& items,
                                   std::function<QCoro::Task<R>(const T&)> operation, int workers = 4) {
    auto pool = std::make_shared<detail::Pool<T, R>>();
    pool->items = &items;
    pool->operation = std::move(operation);
    pool->results.resize(items.size());
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < workers && std::size_t(i) < items.size(); ++i)
        running.push_back(detail::poolWorker(pool));
    for (auto& worker : running)
        co_await worker;
    if (pool->failure) std::rethrow_exception(pool->failure);
    std::vector<R> results;
    results.reserve(items.size());
    for (auto& r : pool->results)
        results.push_back(std::move(*r));
    co_return results;
}

} // namespace veyra
