#include "data/http/json_access.h"

#include <QTest>

using namespace veyra::json_access;

class JsonAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void integerReadings_data() {
        QTest::addColumn<QByteArray>("json"); // the value of "n"; empty: no member
        QTest::addColumn<QString>("integer"); // "" is absent
        QTest::addColumn<QString>("whole");
        QTest::newRow("integer") << QByteArray("42") << "42"
                                 << "42";
        QTest::newRow("negative") << QByteArray("-7") << "-7"
                                  << "-7";
        QTest::newRow("int64 as text") << QByteArray("\"9007199254740993\"") << "9007199254740993"
                                       << "9007199254740993";
        QTest::newRow("text that is no number") << QByteArray("\"4x\"") << ""
                                                << "";
        QTest::newRow("whole double") << QByteArray("3.0") << ""
                                      << "3";
        QTest::newRow("exponent") << QByteArray("2e2") << ""
                                  << "200";
        QTest::newRow("fraction") << QByteArray("2.5") << ""
                                  << "";
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << ""
                                        << "";
        QTest::newRow("other type") << QByteArray("true") << ""
                                    << "";
        QTest::newRow("missing") << QByteArray() << ""
                                 << "";
    }
    void integerReadings() {
        QFETCH(QByteArray, json);
        QFETCH(QString, integer);
        QFETCH(QString, whole);
        const boost::json::object o =
            json.isEmpty() ? boost::json::object{}
                           : boost::json::parse("{\"n\":" + json.toStdString() + "}").as_object();
        const auto text = [](std::optional<std::int64_t> n) { return n ? QString::number(*n) : QString(); };
        QCOMPARE(text(integerOf(o.if_contains("n"))), integer);
        QCOMPARE(text(integerOrWholeDoubleOf(o.if_contains("n"))), whole);
    }
};

QTEST_GUILESS_MAIN(JsonAccessTest)
#include "json_access_test.moc"
