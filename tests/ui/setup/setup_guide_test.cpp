#include "data/store/picked_file.h"
#include "kit/await.h"
#include "l10n.h"
#include "ui/setup/setup_guide.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace veyra::setup;

Q_DECLARE_METATYPE(veyra::Phase)

class SetupGuideTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void lineParts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("chips");
        QTest::newRow("no marks") << "Open the page." << QStringList{"Open the page."} << QList<bool>{false};
        QTest::newRow("two marked parts")
            << "‹Application type›: choose ‹Desktop app›, press"
            << QStringList{"Application type", ": choose ", "Desktop app", ", press"}
            << QList<bool>{true, false, true, false};
        QTest::newRow("adjacent, at both ends")
            << "‹Publish app› → ‹Confirm›" << QStringList{"Publish app", " → ", "Confirm"}
            << QList<bool>{true, false, true};
        QTest::newRow("unclosed mark stays text") << "a ‹b" << QStringList{"a ‹b"} << QList<bool>{false};
        QTest::newRow("empty mark stays text") << "‹›" << QStringList{"‹›"} << QList<bool>{false};
    }
    void lineParts() {
        QFETCH(QString, text);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, chips);
        const auto parts = setup::lineParts(text);
        QCOMPARE(qsizetype(parts.size()), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QCOMPARE(parts[size_t(i)].text, texts[i]);
            QCOMPARE(parts[size_t(i)].chip, chips[i]);
            QVERIFY(!parts[size_t(i)].chip || !parts[size_t(i)].text.contains(QStringLiteral("‹")));
        }
    }

    void headersDrawQuotesForMarks() {
        QCOMPARE(unmarked(QStringLiteral("press the blue ‹Enable› button")),
                 QStringLiteral("press the blue \"Enable\" button"));
    }

    void footer_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("forward");
        QTest::newRow("welcome") << 0 << false << "Step 0 of 5"
                                 << "Let's start";
        QTest::newRow("project") << 1 << true << "Step 1 of 5"
                                 << "Next";
        QTest::newRow("consent") << 3 << true << "Step 3 of 5"
                                 << "Next";
        QTest::newRow("client file: no forward") << 4 << true << "Step 4 of 5"
                                                 << "";
        QTest::newRow("beyond is kept at 4") << 9 << true << "Step 4 of 5"
                                             << "";
    }
    void footer() {
        QFETCH(int, index);
        QFETCH(bool, back);
        QFETCH(QString, position);
        QFETCH(QString, forward);
        const auto f = setup::footer(Phase::needsClient, index);
        QVERIFY(f);
        QCOMPARE(f->back, back);
        QCOMPARE(f->position, position);
        QCOMPARE(f->forward.value_or(QString()), forward);
    }

    void footerInTurkish() {
        L10n::setLang(AppLang::tr);
        const auto f = setup::footer(Phase::needsClient, 0);
        QCOMPARE(f->position, QStringLiteral("Adım 0 / 5"));
        QCOMPARE(*f->forward, QStringLiteral("Başlayalım"));
    }

    void signInPhasesShowTheLastStep_data() {
        QTest::addColumn<Phase>("phase");
        QTest::newRow("needs sign-in") << Phase::needsSignIn;
        QTest::newRow("signing in") << Phase::signingIn;
    }
    void signInPhasesShowTheLastStep() {
        QFETCH(Phase, phase);
        QCOMPARE(shownStep(phase, 2), signInStep);
        QVERIFY(!setup::footer(phase, 2));
        for (int item = 0; item < stepCount; ++item) {
            QVERIFY(!railClickable(phase, item));
            QCOMPARE(marker(item, shownStep(phase, 2)), item < 5 ? Marker::done : Marker::current);
        }
        QCOMPARE(progress(shownStep(phase, 2)), 1.0);
    }

    void clientStepsKeepTheIndex() {
        QCOMPARE(shownStep(Phase::needsClient, 3), 3);
        QCOMPARE(shownStep(Phase::needsClient, 7), 4);
        QCOMPARE(shownStep(Phase::needsClient, -1), 0);
        QVERIFY(railClickable(Phase::needsClient, 4));
        QVERIFY(!railClickable(Phase::needsClient, 5));
        QCOMPARE(marker(1, 2), Marker::done);
        QCOMPARE(marker(3, 2), Marker::later);
        QCOMPARE(progress(4), 0.8);
    }

    void consolePages() {
        Endpoints e;
        e.cloudConsole = QStringLiteral("http://127.0.0.1:9/console");
        QCOMPARE(consoleUrl(e, "/apis/library/" + apis()[3].service),
                 QStringLiteral("http://127.0.0.1:9/console/apis/library/storage-api.googleapis.com"));
        QCOMPARE(apis().size(), size_t(4));
    }

    void pickedFilesAreReadWithinTheirLimit() {
        QTemporaryDir dir;
        const QString small = dir.filePath("AuthKey_ABC123.p8");
        const QString big = dir.filePath("big.p8");
        QFile f(small);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("-----BEGIN PRIVATE KEY-----\nçok\n");
        f.close();
        QFile g(big);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(100 * 1024, 'A'));
        g.close();
        QCOMPARE(test::await(readPickedFile(small, keyFileLimit)),
                 QStringLiteral("-----BEGIN PRIVATE KEY-----\nçok\n"));
        try {
            test::await(readPickedFile(big, keyFileLimit));
            QFAIL("a 100 KiB key was read");
        } catch (const FileError& e) {
            QVERIFY(e.text().contains("64 KiB"));
            QVERIFY(!e.text().contains("AAAA"));
        }
        QVERIFY_THROWS_EXCEPTION(FileError, test::await(readPickedFile(dir.filePath("none"), keyFileLimit)));
    }
};

QTEST_MAIN(SetupGuideTest)
#include "setup_guide_test.moc"
