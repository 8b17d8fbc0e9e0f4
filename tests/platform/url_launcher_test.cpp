// Link texts: scheme repair, percent-decoding, and the schemes text may open.

#include "platform/url_launcher/link_text.h"

#include <QTest>

using namespace vantorel::platform;

// Each row follows one text through both steps: parseLinkText turns it into an address or nothing,
// and isOpenableTextLink then decides on the scheme. A text can therefore be a valid address and
// still not be openable.
class UrlLauncherTest : public QObject {
    Q_OBJECT
private slots:
    void parseLinkText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // fully encoded; empty: no link
        QTest::addColumn<bool>("openable");
        QTest::newRow("bare domain with a path") << "example.com/a" << "https://example.com/a" << true;
        QTest::newRow("web address") << "http://example.com/x?q=1" << "http://example.com/x?q=1" << true;
        // The scheme separator itself is encoded here, so decoding has to come before the scheme
        // is looked for. Otherwise the text would pass for a bare domain.
        QTest::newRow("fully percent-encoded") << "https%3A%2F%2Fexample.com%2F%EA%B2%80%EC%83%89%3Fq%3D1"
                                               << "https://example.com/%EA%B2%80%EC%83%89?q=1" << true;
        QTest::newRow("space in the path") << "https://example.com/a b" << "https://example.com/a%20b" << true;
        QTest::newRow("mail") << "mailto:someone@example.com" << "mailto:someone@example.com" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://example.com" << "https://example.com" << true;
        QTest::newRow("empty") << "" << "" << false;
        // "% o" is not a percent escape, and the text gives no usable host either.
        QTest::newRow("broken escape, no host") << "50% off" << "" << false;
        QTest::newRow("unclosed address") << "http://[::1" << "" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << "javascript:alert(1)" << false;
        // The part after "//" is the host, which QUrl lowercases.
        QTest::newRow("own protocol") << "vantorel://openDetails" << "vantorel://opendetails" << false;
        // The scheme is judged after decoding, so encoding a file address does not make it
        // openable.
        QTest::newRow("encoded file address") << "file%3A%2F%2F%2Fetc%2Fpasswd" << "file:///etc/passwd" << false;
    }
    void parseLinkText()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(bool, openable);
        // The full name is needed because this slot has the same name and hides the function.
        const std::optional<QUrl> url = vantorel::platform::parseLinkText(text);
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), address);
        QCOMPARE(url && isOpenableTextLink(*url), openable);
    }
};

QTEST_GUILESS_MAIN(UrlLauncherTest)
#include "url_launcher_test.moc"
