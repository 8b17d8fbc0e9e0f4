/*
 * Checks that ISO 8601 text is parsed to the right instant, that times are written with an offset,
 * and that millisecond ids are formed from them. The parse cases run from a table of texts and
 * expected UTC milliseconds. The expected local values depend on the time zone set before the
 * first test runs.
 */
#include "core/time.h"

#include <QTest>

using namespace vantorel;

class TimeTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, ahead of any local conversion here. Seoul is nine hours ahead of
    // UTC, so 00:30 UTC reads as 09:30.
    void initTestCase() { qputenv("TZ", "Asia/Seoul"); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("utcMs"); // -1: invalid
        const qint64 base = QDateTime(QDate(2026, 3, 1), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("utc offset") << "2026-03-01T09:30:00+09:00" << base;
        QTest::newRow("Z") << "2026-03-01T00:30:00Z" << base;
        QTest::newRow("zero offset") << "2026-03-01T00:30:00+00:00" << base;
        QTest::newRow("short offset") << "2026-03-01 00:30:00+00" << base;
        QTest::newRow("compact offset") << "2026-03-01T01:30:00+0100" << base;
        // 19:30 plus five hours passes midnight into 1 March, as February 2026 has 28 days.
        QTest::newRow("negative offset") << "2026-02-28T19:30:00-05:00" << base;
        // Digits past the milliseconds are dropped: .123456 adds 123.
        QTest::newRow("microseconds") << "2026-03-01T00:30:00.123456+00:00" << base + 123;
        QTest::newRow("one fraction digit") << "2026-03-01T00:30:00.5Z" << base + 500;
        QTest::newRow("no zone is local") << "2026-03-01T09:30:00" << base;
        QTest::newRow("not a date") << "yesterday" << qint64(-1);
        QTest::newRow("bad month") << "2026-13-01T00:00:00Z" << qint64(-1);
        QTest::newRow("bad offset") << "2026-03-01T00:30:00+25:00" << qint64(-1);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(qint64, utcMs);
        const auto parsed = timeutil::parseIso(text);
        if (utcMs < 0) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), utcMs);
        // Whatever offset the text carried, the result is in local time.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    }

    void writesOffset()
    {
        const QDateTime utc(QDate(2026, 3, 1), QTime(0, 30, 0, 5), Qt::UTC);
        QCOMPARE(timeutil::toIso(utc), QStringLiteral("2026-03-01T00:30:00.005+00:00"));
        QCOMPARE(timeutil::toIso(utc.toLocalTime()), QStringLiteral("2026-03-01T09:30:00.005+09:00"));
        const QDateTime local = utc.toLocalTime();
        QCOMPARE(timeutil::parseIso(timeutil::toIso(local))->toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    }

    void epochIds()
    {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1766300000123);
        QCOMPARE(timeutil::epochMsId(t), QStringLiteral("1766300000123"));
        // Text that is not a number would convert to 0 and fail here too.
        QVERIFY(timeutil::epochMsId().toLongLong() > 1766300000000);
    }
};

QTEST_GUILESS_MAIN(TimeTest)
#include "time_test.moc"
