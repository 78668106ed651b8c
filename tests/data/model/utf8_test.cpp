#include "data/model/utf8.h"

#include <QTest>
#include <algorithm>
#include <random>
#include <string>

using namespace veyra;

namespace {

// A plain decoder, sequence by sequence, to hold the checker against.
bool reference(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            n = 2, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            n = 3, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            n = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + std::size_t(n) > s.size()) return false;
        for (int k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((b & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3f);
        }
        const std::uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += std::size_t(n);
    }
    return true;
}

// The verdict when the text comes in pieces cut at the given places.
bool inPieces(const std::string& s, std::vector<std::size_t> cuts) {
    Utf8Check check;
    std::size_t from = 0;
    cuts.push_back(s.size());
    for (std::size_t cut : cuts) {
        if (!check.feed(std::string_view(s).substr(from, cut - from))) return false;
        from = cut;
    }
    return check.complete();
}

} // namespace

class Utf8Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whole, and cut in two at every place and in three at every pair of places.
    void verdictDoesNotDependOnPieces_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("plain {\"a\":1}") << true;
        QTest::newRow("turkish and emoji") << QByteArray("Kelime Avı ğüşıöç 🎯 €") << true;
        QTest::newRow("edges of each length")
            << QByteArray("\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf")
            << true;
        QTest::newRow("overlong two") << QByteArray("a\xc0\xaf") << false;
        QTest::newRow("overlong three") << QByteArray("a\xe0\x9f\xbf") << false;
        QTest::newRow("overlong four") << QByteArray("a\xf0\x8f\xbf\xbf") << false;
        QTest::newRow("surrogate") << QByteArray("a\xed\xa0\x80z") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("a\xf4\x90\x80\x80") << false;
        QTest::newRow("lone continuation") << QByteArray("ab\x80") << false;
        QTest::newRow("ends inside a sequence") << QByteArray("ab\xe2\x82") << false;
        QTest::newRow("cut short by ascii") << QByteArray("\xe2\x82z") << false;
        QTest::newRow("byte no sequence starts with") << QByteArray("a\xf8\x88\x80\x80\x80") << false;
    }
    void verdictDoesNotDependOnPieces() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const std::string s = text.toStdString();
        QCOMPARE(reference(s), valid);
        QCOMPARE(isValidUtf8(s), valid);
        for (std::size_t a = 0; a <= s.size(); ++a) {
            QVERIFY2(inPieces(s, {a}) == valid, qPrintable(QString::number(a)));
            for (std::size_t b = a; b <= s.size(); ++b)
                QVERIFY2(inPieces(s, {a, b}) == valid, qPrintable(QStringLiteral("%1,%2").arg(a).arg(b)));
        }
    }

    // Random texts, mostly valid letters with now and then a broken byte, long enough for the
    // vectorised path, in random pieces.
    void agreesWithPlainDecoder() {
        std::mt19937 rng(7);
        const std::vector<std::string> atoms{"a",
                                             "Z",
                                             "{",
                                             "ğ",
                                             "ü",
                                             "İ",
                                             "€",
                                             "🎯",
                                             "\x80",
                                             "\xc3",
                                             "\xe2\x82",
                                             "\xf0\x9f",
                                             "\xed\xa0\x80",
                                             "\xc0\xaf",
                                             "\xff"};
        int invalid = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string s;
            const int length = int(rng() % 200);
            for (int i = 0; i < length; ++i) {
                const std::size_t pick = rng() % 100 < 97 ? rng() % 8 : 8 + rng() % (atoms.size() - 8);
                s += atoms[pick];
            }
            std::vector<std::size_t> cuts;
            for (std::size_t k = rng() % 4; k > 0 && !s.empty(); --k)
                cuts.push_back(rng() % (s.size() + 1));
            std::sort(cuts.begin(), cuts.end());
            const bool expected = reference(s);
            invalid += !expected;
            QCOMPARE(isValidUtf8(s), expected);
            QCOMPARE(inPieces(s, cuts), expected);
        }
        QVERIFY(invalid > 300 && invalid < 2700); // both verdicts were tried
    }
};

QTEST_GUILESS_MAIN(Utf8Test)
#include "utf8_test.moc"
