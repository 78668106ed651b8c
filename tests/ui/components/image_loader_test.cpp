/*
 * Tests the image loader and the widgets that use it, all against a fake HTTP server and a
 * temporary cache folder. Each test builds its own ImageLoader on a temporary directory; tests
 * that create AppIcon, AppCard or pictureFor also install that loader as the global instance, and
 * cleanup clears it. The loads are coroutine tasks, which the tests either wait on with
 * test::await or poll with QTRY macros. The tests cover sized addresses, placeholders for bad
 * answers, the disk and memory caches, parallel download limits, byte caps, deadlines, and
 * shutdown while requests are pending.
 */
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/pixels.h"
#include "kit/records.h"
#include "ui/components/app_icon.h"
#include "ui/components/image_loader.h"
#include "ui/components/picture.h"
#include "ui/overview/app_card.h"
#include "ui/style/tokens.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using test::FakeResponse;
using test::FakeServer;

namespace {

// Fills an image of the given size with one colour and encodes it into a byte array in the given
// Qt image format, so each test can serve a real picture whose colour it can later look for in
// pixels.
QByteArray encoded(QColor color, QSize size, const char* format = "PNG") {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(QColor color, int side = 8) {
    return encoded(color, QSize(side, side));
}

const QSize icon88(88, 88);

// The Content-Type is always image/png, even for JPEG or non-image bodies, so the rows that use it
// test what the loader does with the body rather than with the header.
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
    // QTest calls this before every test function.
    void init() { style::motion::setEnabled(false); }
    // The tests install loaders that live on the stack, so the global instance is cleared after
    // each one to keep it from pointing at a destroyed loader.
    void cleanup() { ImageLoader::setInstance(nullptr); }

    // A 44-pixel icon whose address has no '=' is fetched with "=s88" appended; an address that
    // already holds '=' is fetched exactly as given.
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
        ImageLoader loader(dir.path());
        ImageLoader::setInstance(&loader);

        AppData app;
        app.app.title = "Word Hunt";
        app.iconUrl = Text(server.baseUrl() + iconPath);
        AppIcon icon(app, 44);
        QCOMPARE(icon.shows(), AppIcon::Shows::waiting);
        QTRY_COMPARE(icon.shows(), AppIcon::Shows::picture);
        // Both counts are checked, so the icon must fetch its picture once and request no other
        // address.
        QCOMPARE(server.count("GET", requested), 1);
        QCOMPARE(server.requests().size(), 1);
    }

    // A feature graphic taller than the banner covers the banner and stops at its edge.
    void cardArtworkStaysInItsBanner() {
        // Magenta is used so that the artwork's pixels can't be confused with the card's own
        // colours when counted with a tolerance of 60.
        const QColor art(255, 0, 255);
        FakeServer server;
        // The art is 640 by 640 pixels, much taller than the banner, so any spill below the banner
        // would show up in the second count.
        server.route("GET", "/art=w640", imageResponse(encoded(art, QSize(640, 640))));
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        ImageLoader::setInstance(&loader);
        AppData app = test::app("com.art", "Art", AppStatus::live);
        app.featureUrl = Text(server.baseUrl() + QStringLiteral("/art"));
        AppCard card;
        card.resize(300, AppCard::cardHeight);
        card.setData(app, std::make_shared<const Metrics>(test::sharedSnapshotOf({app}), Range::d28));
        // Renders the card onto black each time, so only pixels painted in this pass are counted.
        auto render = [&card] {
            QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            card.render(&image);
            return image;
        };
        // Waits until the artwork has loaded and more than 1000 near-magenta pixels appear, then
        // checks that none are left in the strip below the banner's rounded-up bottom edge.
        QTRY_VERIFY(test::pixelsNear(render(), art, 60) > 1000);
        const int bannerBottom = int(std::ceil(layoutAppCard(card.size(), 0, QSize(60, 20)).banner.bottom()));
        const QImage image = render();
        QCOMPARE(test::pixelsNear(image.copy(0, bannerBottom + 1, image.width(), image.height()), art, 60),
                 0);
    }

    // Each row must end in the placeholder, with no request left pending and nothing written to
    // disk: the bodies are HTML, a valid PNG padded with 5 MiB of zeros, an empty body, and a good
    // PNG sent with status 404.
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
        ImageLoader loader(dir.path());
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
        // The pixel near the top centre must be the raised style colour, not a decoded pixel.
        QCOMPARE(image.pixelColor(22, 3), style::color::raised);
    }

    void diskCacheServesTheNextStartOffline() {
        FakeServer server;
        server.route("GET", "/a=s88", imageResponse(png(Qt::green)));
        const QString url = server.baseUrl() + QStringLiteral("/a=s88");
        QTemporaryDir dir;
        {
            // The first loader is scoped so that it is destroyed before the second one opens the
            // same folder, which is how a new start sees only what reached the disk.
            ImageLoader first(dir.path());
            QVERIFY(!test::await(first.load(url, icon88)).isNull());
            QVERIFY(first.cached(url, icon88).has_value());
        }
        server.shutdown();
        ImageLoader next(dir.path());
        next.setNetworkEnabled(false);
        // The new loader's memory is empty, so cached() misses until loadCached reads the file
        // from disk and fills memory.
        QVERIFY(!next.cached(url, icon88));
        const QImage image = test::await(next.loadCached(url, icon88));
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::green));
        QVERIFY(next.cached(url, icon88).has_value());
        // Not in the cache and no network: nothing, and no request.
        QVERIFY(test::await(next.load(server.baseUrl() + QStringLiteral("/other"), icon88)).isNull());
        QCOMPARE(server.count("GET", "/other"), 0);
    }

    // There are 14 distinct addresses plus a repeat of /p0, so 15 loads must produce exactly 14
    // requests. The 50 ms delay keeps requests overlapping, so the peak in flight must be over one
    // and at most maxParallel.
    void atMostSixDownloadsAtATimeAndOnePerAddress() {
        FakeServer server;
        server.setFallback([](const test::RecordedRequest&) {
            FakeResponse r = imageResponse(png(Qt::yellow));
            r.delayMs = 50;
            return r;
        });
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        std::vector<QCoro::Task<QImage>> loads;
        for (int i = 0; i < 14; ++i)
            loads.push_back(loader.load(server.baseUrl() + QStringLiteral("/p%1").arg(i), icon88));
        loads.push_back(loader.load(server.baseUrl() + QStringLiteral("/p0"), icon88));
        for (auto& t : loads)
            QVERIFY(!test::await(std::move(t)).isNull());
        QCOMPARE(server.requests().size(), 14);
        QVERIFY2(server.maxInFlight() <= ImageLoader::maxParallel,
                 qPrintable(QString::number(server.maxInFlight())));
        QVERIFY(server.maxInFlight() > 1);
        QCOMPARE(loader.pending(), 0);
    }

    // An answer that never ends is cut at the byte cap as it arrives, whatever its encoding, and
    // long before the deadline.
    void endlessAnswersStopAtTheCap_data() {
        QTest::addColumn<QByteArray>("chunk");
        QTest::newRow("endless chunked bytes") << QByteArray(64 * 1024, 'x');
        QTest::newRow("a picture, then endless chunks") << png(Qt::red, 64);
    }
    // The deadline is set to 120 s and the load must end in under 60 s, so it can only have been
    // stopped by the byte cap and not by the deadline. The result must be null, with nothing
    // pending and nothing cached.
    void endlessAnswersStopAtTheCap() {
        QFETCH(QByteArray, chunk);
        FakeServer server;
        server.route("GET", "/endless", FakeResponse::endless(chunk));
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        loader.setLimits({.deadlineMs = 120000});
        QElapsedTimer clock;
        clock.start();
        const QImage image = test::await(loader.load(server.baseUrl() + QStringLiteral("/endless"), icon88));
        QVERIFY(image.isNull());
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(loader.pending(), 0);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Six addresses that drip a byte at a time keep at most five slots once they are slow, so
    // a new request loads at once; the deadline then ends the drips.
    void slowDownloadsLeaveASlotAndEndAtTheDeadline() {
        FakeServer server;
        for (int i = 0; i < ImageLoader::maxParallel; ++i)
            server.route("GET", "/drip" + QByteArray::number(i), FakeResponse::endless("x", 100));
        server.route("GET", "/fresh", imageResponse(png(Qt::green)));
        server.route("GET", "/later", imageResponse(png(Qt::blue)));
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        const int deadline = 4000;
        // With slowMs at 300, the drips count as slow well before the 4000 ms deadline.
        loader.setLimits({.deadlineMs = deadline, .slowMs = 300});
        QElapsedTimer clock;
        clock.start();
        std::vector<QCoro::Task<QImage>> drips;
        for (int i = 0; i < ImageLoader::maxParallel; ++i)
            drips.push_back(loader.load(server.baseUrl() + QStringLiteral("/drip%1").arg(i), icon88));
        // Waits until all maxParallel drips are really in flight before asking for /fresh, so the
        // slot it gets must come from the slow-download rule.
        QTRY_COMPARE(server.requests().size(), qsizetype(ImageLoader::maxParallel));
        const QImage fresh = test::await(loader.load(server.baseUrl() + QStringLiteral("/fresh"), icon88));
        QVERIFY(!fresh.isNull());
        // /fresh must finish before 3000 ms, a second ahead of the deadline, so it can't have
        // waited for a drip to time out.
        QVERIFY2(clock.elapsed() < deadline - 1000, qPrintable(QString::number(clock.elapsed())));
        for (auto& drip : drips)
            QVERIFY(test::await(std::move(drip)).isNull());
        // Each drip must end with a null image, and all of them within 12000 ms, three times the
        // deadline.
        QVERIFY2(clock.elapsed() < 3 * deadline, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(loader.pending(), 0);
        // Every slot is free again.
        QVERIFY(!test::await(loader.load(server.baseUrl() + QStringLiteral("/later"), icon88)).isNull());
    }

    // Kept at the size shown (covering it, proportions kept, never enlarged); the disk keeps the
    // answer as it came, so another size needs no new request.
    void picturesAreKeptAtTheSizeShown_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("kept");
        QTest::addColumn<QSize>("keptAt16");
        QTest::newRow("large square icon")
            << encoded(Qt::red, {1024, 1024}) << icon88 << QSize(88, 88) << QSize(16, 16);
        QTest::newRow("wide picture covers the box")
            << encoded(Qt::red, {1000, 500}) << icon88 << QSize(176, 88) << QSize(32, 16);
        QTest::newRow("banner") << encoded(Qt::red, {2048, 1000}) << QSize(640, 224) << QSize(640, 313)
                                << QSize(33, 16);
        QTest::newRow("jpeg, decoded small")
            << encoded(Qt::red, {1024, 1024}, "JPEG") << icon88 << QSize(88, 88) << QSize(16, 16);
        QTest::newRow("small is not enlarged") << png(Qt::red, 8) << icon88 << QSize(8, 8) << QSize(8, 8);
    }
    void picturesAreKeptAtTheSizeShown() {
        QFETCH(QByteArray, body);
        QFETCH(QSize, shown);
        QFETCH(QSize, kept);
        QFETCH(QSize, keptAt16);
        FakeServer server;
        server.route("GET", "/p", imageResponse(body));
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        const QString url = server.baseUrl() + QStringLiteral("/p");
        QCOMPARE(test::await(loader.load(url, shown)).size(), kept);
        QCOMPARE(loader.cached(url, shown)->size(), kept);
        // Memory use is counted at 4 bytes per pixel of the kept size, so 176x88 counts as 61952
        // bytes.
        QCOMPARE(loader.memoryUsed(), kept.width() * kept.height() * 4);
        // The 16x16 load is made from the stored answer, and the single request checked next
        // proves no second download.
        QCOMPARE(test::await(loader.load(url, QSize(16, 16))).size(), keptAt16);
        QCOMPARE(server.requests().size(), 1);
    }

    // The memory cache holds the pictures used last within its byte budget; one it let go is
    // read again from the disk when a painted view asks for it.
    void memoryCacheDropsTheLeastRecentlyUsed() {
        FakeServer server;
        for (const char* name : {"/a", "/b", "/c", "/d"})
            server.route("GET", name, imageResponse(png(Qt::red, 16)));
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        ImageLoader::setInstance(&loader);
        const QSize shown(16, 16);
        // One 16x16 picture is 1024 bytes, so the budget of 3584 bytes holds three pictures; a
        // fourth would bring the total to 4096.
        const qsizetype picture = 16 * 16 * 4;
        loader.setLimits({.memoryBytes = 3 * picture + picture / 2});
        auto url = [&](const char* name) { return server.baseUrl() + QLatin1String(name); };
        for (const char* name : {"/a", "/b", "/c"})
            QVERIFY(!test::await(loader.load(url(name), shown)).isNull());
        // A cache hit counts as a use, so b becomes the oldest entry and is the one dropped when d
        // arrives.
        QVERIFY(loader.cached(url("/a"), shown)); // a is now used after b
        QVERIFY(!test::await(loader.load(url("/d"), shown)).isNull());
        QVERIFY(!loader.cached(url("/b"), shown));
        for (const char* name : {"/a", "/c", "/d"})
            QVERIFY2(loader.cached(url(name), shown), name);
        QCOMPARE(loader.memoryUsed(), 3 * picture);

        QWidget view;
        // pictureFor returns nothing at once for an entry that is not in memory, then reads it
        // from disk for the view; the memory use stays at 3072 because another entry is dropped to
        // make room for b.
        QVERIFY(pictureFor(url("/b"), shown, &view).isNull());
        QTRY_VERIFY(loader.cached(url("/b"), shown));
        QCOMPARE(loader.memoryUsed(), 3 * picture);
        QCOMPARE(server.count("GET", "/b"), 1); // from the disk
        // A picture larger than the whole budget is given but not kept.
        server.route("GET", "/big", imageResponse(png(Qt::red, 64)));
        // 64x64 is 16384 bytes, more than the whole 3584-byte budget, so the image is returned but
        // not stored, and use stays within the budget.
        QCOMPARE(test::await(loader.load(url("/big"), QSize(64, 64))).size(), QSize(64, 64));
        QVERIFY(!loader.cached(url("/big"), QSize(64, 64)));
        QVERIFY(loader.memoryUsed() <= 3 * picture + picture / 2);
    }

    // A loader that goes away answers every caller: the downloads under way, those waiting for a
    // slot and those waiting for another's download of the same address.
    void loaderGoingAwayAnswersEveryCaller() {
        FakeServer server;
        // Stalled responses never answer, so the first maxParallel requests stay in flight while
        // the two extra addresses wait for a slot and the repeated /s0 waits on the first one.
        server.setFallback([](const test::RecordedRequest&) { return FakeResponse::stall(); });
        QTemporaryDir dir;
        auto loader = std::make_unique<ImageLoader>(dir.path());
        std::vector<QCoro::Task<QImage>> loads;
        for (int i = 0; i < ImageLoader::maxParallel + 2; ++i)
            loads.push_back(loader->load(server.baseUrl() + QStringLiteral("/s%1").arg(i), icon88));
        loads.push_back(loader->load(server.baseUrl() + QStringLiteral("/s0"), icon88));
        // Only maxParallel requests may reach the server before the loader is destroyed.
        QTRY_COMPARE(server.requests().size(), qsizetype(ImageLoader::maxParallel));
        loader.reset();
        for (auto& load : loads) {
            // Every task, whatever it was waiting on, must become ready after reset and give a
            // null image.
            QTRY_VERIFY(load.isReady());
            QVERIFY(test::await(std::move(load)).isNull());
        }
    }

    void iconWithoutAddressIsThePlaceholderAtOnce() {
        AppData app;
        app.app.title = "Recipe Box";
        AppIcon icon(app, 32);
        // With no icon address, no loader is used and the placeholder is shown at once; the size
        // hint is the square of the given side.
        QCOMPARE(icon.shows(), AppIcon::Shows::placeholder);
        QCOMPARE(icon.sizeHint(), QSize(32, 32));
    }
};

QTEST_MAIN(ImageLoaderTest)
#include "image_loader_test.moc"
