/*
 * Checks how log lines are put together and what is left out of them. The compile-time checks
 * decide which types may be a part of a line, and the run-time tests compare joined text and
 * shortened links with the expected strings.
 */
#include "core/log.h"

#include <QTest>

using namespace vantorel;

// Holds when part(v) is a valid call for a const T, so a type without a usable overload makes the
// concept false instead of stopping the build.
template <typename T>
concept Loggable = requires(const T& v) { vlog::detail::part(v); };

// A secret must not compile into a log line, not even by accident.
static_assert(!Loggable<Secret>);
// Guards the refusal above: if part() accepted nothing, that check would pass for the wrong
// reason.
static_assert(Loggable<QString> && Loggable<int> && Loggable<QJsonObject>);

class LogTest : public QObject {
    Q_OBJECT
private slots:
    void joinsParts()
    {
        const QString line = vlog::detail::join("[Notes] ", QStringLiteral("loaded "), 3, " of ", qint64(4), ' ', true,
                                                " ", QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), "한"}});
        // The object was built with "b" first, yet it prints compactly with "a" first, because
        // QJsonObject orders its keys.
        QCOMPARE(line, QStringLiteral("[Notes] loaded 3 of 4 true {\"a\":\"한\",\"b\":1}"));
    }

    void linksLoseTheirCodes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reset code") << "https://vantorel.app/reset-password?code=123456" << "https://vantorel.app/reset-password";
        QTest::newRow("tokens in fragment") << "http://127.0.0.1:54321/email-confirmation#access_token=abc&type=signup"
                                            << "http://127.0.0.1:54321/email-confirmation";
        // The name and password before the host are dropped as well as the query.
        QTest::newRow("user info") << "https://me:pw@vantorel.app/reset-password" << "https://vantorel.app/reset-password";
    }
    void linksLoseTheirCodes()
    {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        QCOMPARE(vlog::linkForLog(link), shown);
    }
};

QTEST_GUILESS_MAIN(LogTest)
#include "log_test.moc"
