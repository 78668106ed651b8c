#include "data/refresh/title_index.h"

#include <QTest>
#include <random>

using namespace veyra;

namespace {

// The plain scan the index stands for: the first non-empty key that starts with `key` or is
// the start of it.
std::optional<std::size_t> scan(const std::vector<std::string>& keys, std::string_view key) {
    if (key.empty()) return std::nullopt;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].empty() && (keys[i].starts_with(key) || key.starts_with(keys[i]))) return i;
    return std::nullopt;
}

} // namespace

class TitleIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstMatch_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected"); // -1: none
        const QStringList store{"", "wordpuzzle", "word", "myapp", "wordpuzzle", "w"};
        QTest::newRow("longer title first wins over shorter") << store << "wordpuzzlepro" << 1;
        QTest::newRow("title starting with the key") << store << "wo" << 1;
        QTest::newRow("single letter title catches its words") << QStringList{"abc", "x"} << "xyz" << 1;
        QTest::newRow("exact") << store << "myapp" << 3;
        QTest::newRow("empty key") << store << "" << -1;
        QTest::newRow("empty titles take no part") << QStringList{"", ""} << "a" << -1;
        QTest::newRow("no titles") << QStringList{} << "a" << -1;
        QTest::newRow("no match") << store << "zzz" << -1;
        QTest::newRow("sorted neighbours share only a start") << QStringList{"abd", "abb"} << "abc" << -1;
    }
    void firstMatch() {
        QFETCH(QStringList, keys);
        QFETCH(QString, key);
        QFETCH(int, expected);
        std::vector<std::string> k;
        for (const QString& s : keys)
            k.push_back(s.toStdString());
        const auto got = TitleIndex(k).firstMatch(key.toStdString());
        QCOMPARE(got ? int(*got) : -1, expected);
    }

    // Short keys over a small alphabet, so prefixes both ways, repeats and ties are common.
    void agreesWithTheScan() {
        std::mt19937 rng(7);
        auto randomKey = [&](int maxLen) {
            std::string s(std::size_t(rng() % std::uint32_t(maxLen + 1)), 'a');
            for (char& c : s)
                c = char('a' + rng() % 3);
            return s;
        };
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> keys(rng() % 40);
            for (auto& key : keys)
                key = randomKey(5);
            const TitleIndex index(keys);
            for (int q = 0; q < 30; ++q) {
                const std::string key = randomKey(6);
                const auto want = scan(keys, key), got = index.firstMatch(key);
                if (want != got)
                    QFAIL(qPrintable(QStringLiteral("round %1 key '%2': %3 != %4")
                                         .arg(round)
                                         .arg(QString::fromStdString(key))
                                         .arg(got ? int(*got) : -1)
                                         .arg(want ? int(*want) : -1)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TitleIndexTest)
#include "title_index_test.moc"
