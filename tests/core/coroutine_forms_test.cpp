// The forms the coroutine rule asks for, compiled by GCC 12 and checked at run time. Each
// case names the form it replaces; that form miscompiles (or does not compile) there.

#include "kit/await.h"

#include <QCoro/QCoroTimer>
#include <QString>
#include <QTest>
#include <vector>

namespace {

// Counts live copies, so a copy destroyed twice shows as a negative count.
struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    Counted(const Counted&) { ++live; }
    Counted(Counted&&) noexcept { ++live; }
    ~Counted() { --live; }
};

struct Pair {
    QString key, value;
};

QCoro::Task<> tick() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
}

template <class F> QCoro::Task<int> callLater(F f) {
    auto waiting = tick();
    co_await waiting;
    co_return f();
}

QCoro::Task<int> countPairs(std::vector<Pair> pairs) {
    auto waiting = tick();
    co_await waiting;
    co_return int(pairs.size());
}

struct Holder {
    QString name = QStringLiteral("kept");
    // `co_return name;` would move the member out.
    QCoro::Task<QString> copyOfName() {
        auto waiting = tick();
        co_await waiting;
        co_return QString(name);
    }
};

// Replaces `co_await callLater([c] { ... })`, which destroys the captured copy twice.
QCoro::Task<int> lambdaBoundFirst() {
    Counted c;
    auto calling = callLater([c] { return 7; });
    co_return co_await calling;
}

// Replaces `co_await countPairs({{a, b}})`, which GCC 12 rejects ("array used as initializer").
QCoro::Task<int> listBoundFirst() {
    std::vector<Pair> pairs{{QStringLiteral("a"), QStringLiteral("b")},
                            {QStringLiteral("c"), QStringLiteral("d")}};
    auto counting = countPairs(std::move(pairs));
    co_return co_await counting;
}

} // namespace

class CoroutineFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capturingLambdaBoundToALocal() {
        Counted::live = 0;
        QCOMPARE(veyra::test::await(lambdaBoundFirst()), 7);
        QCOMPARE(Counted::live, 0);
    }

    void bracedListBoundToALocal() { QCOMPARE(veyra::test::await(listBoundFirst()), 2); }

    void memberReturnedAsACopy() {
        Holder h;
        QCOMPARE(veyra::test::await(h.copyOfName()), QStringLiteral("kept"));
        QCOMPARE(veyra::test::await(h.copyOfName()), QStringLiteral("kept"));
        QCOMPARE(h.name, QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(CoroutineFormsTest)
#include "coroutine_forms_test.moc"
