// The process's one loader of network pictures (one download per address at a
// time, a kept picture served without the network, failures tried again, only
// web addresses fetched) and the round avatar built on it.

#include "common/widgets/network_image_loader.h"
#include "common/widgets/user_avatar.h"
#include "support/fakes/fake_page_server.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>

using namespace vantorel;
using common::NetworkImageLoader;
using testing::waitFor;

class NetworkPicturesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakePageServer> pages;

    QString url(const QString& path) const { return pages->baseUrl() + path; }
    int requests(const QString& path) const { return int(pages->requestsTo(path).size()); }

private slots:
    void initTestCase()
    {
        pages = std::make_unique<testing::FakePageServer>();
        for (const QString& path : {QStringLiteral("/a.png"), QStringLiteral("/b.png"), QStringLiteral("/c.png")})
            pages->page(path, testing::pngBytes(QSize(8, 8)), "image/png");
        pages->page(QStringLiteral("/missing.png"), "gone", "text/plain", 404);
        pages->page(QStringLiteral("/text"), "not a picture", "text/plain");
    }

    // Two asks while the download runs share it; a later one is served from
    // what was kept, without the network and still from the event loop.
    void oneDownloadPerAddress()
    {
        NetworkImageLoader& loader = NetworkImageLoader::instance();
        QObject receiver;
        QList<QSize> got;
        const auto record = [&](const QImage& image) { got << image.size(); };
        loader.load(&receiver, url("/a.png"), record);
        loader.load(&receiver, url("/a.png"), record);
        QVERIFY(waitFor([&] { return got.size() == 2; }));
        QCOMPARE(got, (QList<QSize>{QSize(8, 8), QSize(8, 8)}));
        QCOMPARE(requests("/a.png"), 1);
        QCOMPARE(loader.cached(url("/a.png")).size(), QSize(8, 8));

        loader.load(&receiver, url("/a.png"), record);
        QCOMPARE(got.size(), 2);
        QVERIFY(waitFor([&] { return got.size() == 3; }));
        QCOMPARE(got.last(), QSize(8, 8));
        QCOMPARE(requests("/a.png"), 1);
    }

    // A failed download or data that is no picture hands a null picture and
    // is not kept: the next ask goes to the network again.
    void failuresAreTriedAgain_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << "/missing.png";
        QTest::newRow("no picture") << "/text";
    }
    void failuresAreTriedAgain()
    {
        QFETCH(QString, path);
        QObject receiver;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            std::optional<QImage> got;
            NetworkImageLoader::instance().load(&receiver, url(path), [&](const QImage& image) { got = image; });
            QVERIFY(waitFor([&] { return got.has_value(); }));
            QVERIFY(got->isNull());
            QCOMPARE(requests(path), attempt);
        }
        QVERIFY(NetworkImageLoader::instance().cached(url(path)).isNull());
    }

    // Other addresses answer a null picture without a request; a receiver
    // gone before the answer is not called.
    void refusedAddressesAndGoneReceivers()
    {
        pages->clearRequests();
        QObject receiver;
        for (const QString& address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("/home/ann/a.png"),
                                      QStringLiteral("ftp://127.0.0.1/a.png"), QStringLiteral("http://")}) {
            std::optional<QImage> got;
            NetworkImageLoader::instance().load(&receiver, address, [&](const QImage& image) { got = image; });
            QVERIFY(waitFor([&] { return got.has_value(); }));
            QVERIFY2(got->isNull(), qPrintable(address));
        }
        QVERIFY(pages->requests().isEmpty());

        bool called = false;
        auto* gone = new QObject;
        NetworkImageLoader::instance().load(gone, url("/b.png"), [&](const QImage&) { called = true; });
        delete gone;
        QVERIFY(waitFor([&] { return !NetworkImageLoader::instance().cached(url("/b.png")).isNull(); }));
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void avatarPicture_data()
    {
        QTest::addColumn<QString>("address"); // "-": none
        QTest::addColumn<bool>("hasAvatar");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a picture") << "https://x/a.png" << true << true;
        QTest::newRow("the profile says none") << "https://x/a.png" << false << false;
        QTest::newRow("\"undefined\"") << "undefined" << true << false;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("absent") << "-" << true << false;
    }
    void avatarPicture()
    {
        QFETCH(QString, address);
        QFETCH(bool, hasAvatar);
        QFETCH(bool, shown);
        const std::optional<QString> stored = address == QLatin1String("-") ? std::nullopt : std::optional(address);
        QCOMPARE(common::avatarPicture(stored, hasAvatar), shown ? stored : std::nullopt);
        QCOMPARE(common::avatarInitial(QStringLiteral("ann")), QStringLiteral("A"));
        QCOMPARE(common::avatarInitial(QString(), QStringLiteral("?")), QStringLiteral("?"));
    }

    // The letter shows until the picture has loaded; the person avatar shows its glyph.
    void roundAvatarShowsItsLetterThenThePicture()
    {
        std::unique_ptr<QLabel> avatar(common::roundAvatar(20, QStringLiteral("A"), url("/c.png")));
        QCOMPARE(avatar->objectName(), QStringLiteral("userAvatar"));
        QCOMPARE(avatar->text(), QStringLiteral("A"));
        QVERIFY(waitFor([&] { return !avatar->pixmap().isNull(); }));
        QCOMPARE(avatar->pixmap().size(), QSize(20, 20));

        std::unique_ptr<QLabel> person(common::personAvatar(24, std::nullopt));
        QVERIFY(person->text().isEmpty());
        QVERIFY(!person->pixmap().isNull());
    }
};

QTEST_MAIN(NetworkPicturesTest)
#include "network_pictures_test.moc"
