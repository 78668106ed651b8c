#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "ui/components/app_icon.h"
#include "ui/components/image_loader.h"
#include "ui/style/tokens.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using test::FakeResponse;
using test::FakeServer;

namespace {

QByteArray png(QColor color, int side = 8) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeResponse imageResponse(QByteArray body) {
    FakeResponse r;
    r.headers = {{"Content-Type", "image/png"}};
    r.body = std::move(body);
    return r;
}

} // namespace

class ImageLoaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir cache_;

private Q_SLOTS:
    void init() { style::motion::setEnabled(false); }
    void cleanup() { ImageLoader::setInstance(nullptr); }

    void appIconRequestsTheSizedAddress_data() {
        QTest::addColumn<QString>("iconPath");
        QTest::addColumn<QByteArray>("requested");
        QTest::newRow("sized from the icon") << QStringLiteral("/icon") << QByteArray("/icon=s88");
        QTest::newRow("address with = kept") << QStringLiteral("/icon=s512") << QByteArray("/icon=s512");
    }
    void appIconRequestsTheSizedAddress() {
        QFETCH(QString, iconPath);
        QFETCH(QByteArray, requested);
        FakeServer server;
        server.route("GET", requested, imageResponse(png(Qt::red)));
        QTemporaryDir dir;
        ImageLoader loader(std::make_shared<NetworkClient>(), dir.path());
        ImageLoader::setInstance(&loader);

        AppData app;
        app.app.title = "Word Hunt";
        app.iconUrl = Text(server.baseUrl() + iconPath);
        AppIcon icon(app, 44);
        QCOMPARE(icon.shows(), AppIcon::Shows::waiting);
        QTRY_COMPARE(icon.shows(), AppIcon::Shows::picture);
        QCOMPARE(server.count("GET", requested), 1);
        QCOMPARE(server.requests().size(), 1);
    }

    void badAnswersGiveThePlaceholder_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not an image") << 200 << QByteArray("<html>sign in</html>");
        QTest::newRow("over 4 MiB") << 200 << QByteArray(png(Qt::blue) + QByteArray(5 * 1024 * 1024, '\0'));
        QTest::newRow("empty") << 200 << QByteArray();
        QTest::newRow("404") << 404 << png(Qt::blue);
    }
    void badAnswersGiveThePlaceholder() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeServer server;
        FakeResponse r = imageResponse(body);
        r.status = status;
        server.route("GET", "/icon=s88", r);
        QTemporaryDir dir;
        ImageLoader loader(std::make_shared<NetworkClient>(), dir.path());
        ImageLoader::setInstance(&loader);

        AppData app;
        app.app.title = "Budget Buddy";
        app.iconUrl = Text(server.baseUrl() + QStringLiteral("/icon"));
        AppIcon icon(app, 44);
        QTRY_COMPARE(icon.shows(), AppIcon::Shows::placeholder);
        QCOMPARE(loader.pending(), 0);
        QVERIFY(QDir(dir.path()).isEmpty()); // nothing bad is cached
        // It draws the letter, not a broken picture.
        QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        icon.resize(44, 44);
        icon.render(&image);
        QCOMPARE(image.pixelColor(22, 3), style::color::raised);
    }

    void diskCacheServesTheNextStartOffline() {
        FakeServer server;
        server.route("GET", "/a=s88", imageResponse(png(Qt::green)));
        const QString url = server.baseUrl() + QStringLiteral("/a=s88");
        QTemporaryDir dir;
        {
            ImageLoader first(std::make_shared<NetworkClient>(), dir.path());
            QVERIFY(!test::await(first.load(url)).isNull());
            QVERIFY(first.cached(url).has_value());
        }
        server.shutdown();
        ImageLoader next(std::make_shared<NetworkClient>(), dir.path());
        next.setNetworkEnabled(false);
        QVERIFY(!next.cached(url));
        const QImage image = test::await(next.loadCached(url));
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::green));
        QVERIFY(next.cached(url).has_value());
        // Not in the cache and no network: nothing, and no request.
        QVERIFY(test::await(next.load(server.baseUrl() + QStringLiteral("/other"))).isNull());
        QCOMPARE(server.count("GET", "/other"), 0);
    }

    void atMostSixDownloadsAtATimeAndOnePerAddress() {
        FakeServer server;
        server.setFallback([](const test::RecordedRequest&) {
            FakeResponse r = imageResponse(png(Qt::yellow));
            r.delayMs = 50;
            return r;
        });
        QTemporaryDir dir;
        ImageLoader loader(std::make_shared<NetworkClient>(), dir.path());
        std::vector<QCoro::Task<QImage>> loads;
        for (int i = 0; i < 14; ++i)
            loads.push_back(loader.load(server.baseUrl() + QStringLiteral("/p%1").arg(i)));
        loads.push_back(loader.load(server.baseUrl() + QStringLiteral("/p0")));
        for (auto& t : loads)
            QVERIFY(!test::await(std::move(t)).isNull());
        QCOMPARE(server.requests().size(), 14);
        QVERIFY2(server.maxInFlight() <= ImageLoader::maxParallel,
                 qPrintable(QString::number(server.maxInFlight())));
        QVERIFY(server.maxInFlight() > 1);
        QCOMPARE(loader.pending(), 0);
    }

    void iconWithoutAddressIsThePlaceholderAtOnce() {
        AppData app;
        app.app.title = "Recipe Box";
        AppIcon icon(app, 32);
        QCOMPARE(icon.shows(), AppIcon::Shows::placeholder);
        QCOMPARE(icon.sizeHint(), QSize(32, 32));
    }
};

QTEST_MAIN(ImageLoaderTest)
#include "image_loader_test.moc"
