#include "data/model/text.h"

#include <QTest>
#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace veyra;

namespace {

// Texts of every length class: inline, in a chunk, and too long for a chunk.
std::string sample(std::size_t i) {
    const std::size_t lengths[] = {0, 3, 7, 8, 9, 31, 100, 1000, 40000};
    std::string s(lengths[i % std::size(lengths)], 'a');
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = char('a' + (i * 7 + k) % 26);
    return s;
}

} // namespace

class TextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The arena's texts read back whole after the arena is gone, however many chunks they
    // span; under the sanitizers a chunk freed while a text still points into it, or one
    // never freed, fails the run.
    void arenaTextsOutliveTheArena() {
        std::vector<Text> kept;
        {
            TextArena arena;
            for (std::size_t i = 0; i < 20000; ++i) {
                Text t = arena.make(sample(i));
                QCOMPARE(t.view(), std::string_view(sample(i)));
                if (i % 3 == 0) kept.push_back(t); // the others die at once
            }
        }
        // Dropped in an order unrelated to the making, half on another thread.
        std::shuffle(kept.begin(), kept.end(), std::mt19937(7));
        std::vector<Text> other(kept.begin() + std::ptrdiff_t(kept.size() / 2), kept.end());
        kept.resize(kept.size() / 2);
        std::thread([texts = std::move(other)]() mutable { texts.clear(); }).join();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const Text copy = kept[i];
            QVERIFY(copy.sharesWith(kept[i]) || copy.size() <= 7);
            QCOMPARE(copy, kept[i]);
        }
    }

    // An arena's text is an ordinary text: equal to the same bytes made elsewhere, same size.
    void arenaTextsCompareLikeOthers() {
        TextArena arena;
        const std::string s = "gp:AOqpTOFmAVORqfWGcaqfF39ftwFjGkjecjrvU";
        const Text a = arena.make(s), b(s);
        QCOMPARE(a, b);
        QCOMPARE(a.size(), s.size());
        QCOMPARE(a.toQString(), QString::fromStdString(s));
        QVERIFY(!a.sharesWith(b));
        QVERIFY(arena.make("").empty());
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "text_test.moc"
