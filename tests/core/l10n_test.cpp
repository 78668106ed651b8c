#include "l10n.h"

#include <QTest>

using namespace veyra;

class L10nTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void localeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("turkish");
        QTest::newRow("tr_TR") << "tr_TR" << true;
        QTest::newRow("TR upper") << "TR_tr" << true;
        QTest::newRow("tr alone") << "tr" << true;
        QTest::newRow("en_GB") << "en_GB" << false;
        QTest::newRow("C") << "C" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("t only") << "t" << false;
        QTest::newRow("de_DE") << "de_DE" << false;
    }
    void localeNames() {
        QFETCH(QString, name);
        QFETCH(bool, turkish);
        QCOMPARE(L10n::langOfLocaleName(name), turkish ? AppLang::tr : AppLang::en);
    }

    void resolveFollowsTheSystemForAnythingElse() {
        QCOMPARE(L10n::resolve(u"tr"), AppLang::tr);
        QCOMPARE(L10n::resolve(u"en"), AppLang::en);
        QCOMPARE(L10n::resolve("tr"), AppLang::tr);
        const AppLang system = L10n::systemLang();
        for (const char16_t* s : {u"system", u"", u"TR", u"tr_TR", u"en ", u"fr"})
            QCOMPARE(L10n::resolve(QStringView(s)), system);
    }

    void textFollowsTheCurrentLanguage() {
        L10n::setLang(AppLang::tr);
        QVERIFY(L10n::isTr());
        QCOMPARE(t("Yorumlar", "Reviews"), QString("Yorumlar"));
        QCOMPARE(t(QString("Yorumlar · ") + "Ağ", QString("Reviews · ") + "Ağ"), QString("Yorumlar · Ağ"));
        QCOMPARE(L10n::locale(), QString("tr_TR"));
        const QString madeInTurkish = t("Hata", "Error");
        L10n::setLang(AppLang::en);
        QCOMPARE(t("Yorumlar", "Reviews"), QString("Reviews"));
        QCOMPARE(L10n::locale(), QString("en_US"));
        QCOMPARE(madeInTurkish, QString("Hata")); // a text keeps the language it was made in
    }
};

QTEST_GUILESS_MAIN(L10nTest)
#include "l10n_test.moc"
