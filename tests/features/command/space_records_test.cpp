// Space records: defaults of a sparse row, age texts, visibility labels, the
// text hash, identifier forms and the order of toJson.

#include "core/error.h"
#include "features/command/models/space_model.h"

#include <QJsonArray>
#include <QTest>

using namespace vantorel;
using command::SpaceFileInfo;
using command::SpaceModel;

// Pins down how a space row is read, shown and written back, and the exact text of ages, hashes
// and ids, with no database or network involved. Rows enter through fromJson, and the resulting
// model is then read through timeAgo, toDisplayMap and toJson. The id builders are pure functions
// of their arguments, so a fixed time gives a fixed id. Qt Test runs each private slot on its own;
// a slot ending in _data fills the table for its namesake, which then runs once for each row.
class SpaceRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void sparseRowTakesDefaults()
    {
        // Taken before parsing, so the default creation time can be bracketed: it must lie between
        // this moment and the one read in the check below.
        const QDateTime before = QDateTime::currentDateTime();
        const SpaceModel m = SpaceModel::fromJson({{"id", 42}, {"owner_id", "u1"}});
        // The row holds the number 42, so a numeric id has to become text instead of being refused
        // or left empty.
        QCOMPARE(m.id, QStringLiteral("42"));
        QCOMPARE(m.ownerId, QStringLiteral("u1"));
        QVERIFY(m.title.isEmpty() && m.description.isEmpty() && m.storageId.isEmpty());
        QCOMPARE(m.visibility, QStringLiteral("private"));
        QCOMPARE(m.category, QStringLiteral("내 공간"));
        QVERIFY(m.createdAt >= before && m.createdAt <= QDateTime::currentDateTime());
        QVERIFY(m.members.isEmpty());
    }

    void badShapesFail_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("created_at not a time") << QJsonObject{{"id", "s"}, {"created_at", "yesterday"}};
        QTest::newRow("created_at a number") << QJsonObject{{"id", "s"}, {"created_at", 5}};
        QTest::newRow("members not a list") << QJsonObject{{"id", "s"}, {"members", "u1"}};
        // The first member is valid text and only the second is a number, so checking the first
        // element alone would let this row through.
        QTest::newRow("member not text") << QJsonObject{{"id", "s"}, {"members", QJsonArray{"u1", 2}}};
    }
    void badShapesFail()
    {
        QFETCH(QJsonObject, row);
        QVERIFY_THROWS_EXCEPTION(Error, SpaceModel::fromJson(row));
    }

    void ageTexts_data()
    {
        // QFETCH finds a column by this name and needs the same type, so a change here must also
        // be made in ageTexts.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("future") << qint64(-3600) << QStringLiteral("방금 전");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("방금 전");
        QTest::newRow("60 s") << qint64(60) << QStringLiteral("1분 전");
        QTest::newRow("60 min") << qint64(3600) << QStringLiteral("1시간 전");
        // 47 hours is 169200 seconds, or 1.96 days; units are cut down and not rounded, hence one
        // day.
        QTest::newRow("47 h") << qint64(47 * 3600) << QStringLiteral("1일 전");
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << QStringLiteral("3일 전");
    }
    void ageTexts()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::currentDateTime();
        SpaceModel m;
        // A negative age moves createdAt ahead: -3600 puts it an hour after now. The same now goes
        // to timeAgo, so the boundary rows at 59 and 60 seconds don't depend on how fast the test
        // runs.
        m.createdAt = now.addSecs(-secondsAgo);
        QCOMPARE(m.timeAgo(now), text);
    }

    void displayMapAndJson()
    {
        SpaceModel m = SpaceModel::fromJson({{"id", "s1"},
                                             {"title", "T"},
                                             {"description", "D"},
                                             {"storage_id", "user_u_1"},
                                             {"owner_id", "u"},
                                             {"visibility", "secret"},
                                             {"category", "재무"},
                                             {"created_at", "2026-01-01T00:00:00Z"},
                                             {"members", QJsonArray{"a", "b"}}});
        QCOMPARE(m.visibility, QStringLiteral("secret")); // kept, shown as ""
        QCOMPARE(m.members, (QStringList{"a", "b"}));
        const auto display = m.toDisplayMap();
        QStringList keys;
        for (const auto& [key, value] : display)
            keys.append(key);
        // Consumers may rely on position, so the order is checked along with the names. The checks
        // below use index 4, which is visibility here.
        QCOMPARE(keys, (QStringList{"id", "title", "description", "time", "visibility", "owner_id", "category"}));
        QCOMPARE(display[4].second, QString());
        // The first element names std::pair, which fixes the list's element type; the later braces
        // convert to it.
        for (const auto& [visibility, label] : {std::pair{"private", "비공개"}, {"public", "공개"}, {"members_only", "멤버만"}}) {
            m.visibility = QString::fromUtf8(visibility);
            QCOMPARE(m.toDisplayMap()[4].second, QString::fromUtf8(label));
        }
        m.visibility = QStringLiteral("public");
        // The bytes are compared whole, so key order and compact spacing count. The id, created_at
        // and members read above are absent from the output.
        QCOMPARE(m.toJson().toJsonText(),
                 QByteArray(R"({"title":"T","description":"D","storage_id":"user_u_1","owner_id":"u","visibility":"public","category":"재무"})"));
    }

    void textHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        // Worked by hand from the definition (unsigned 32-bit, low 30 bits kept).
        QTest::newRow("empty becomes 1") << QString() << quint32(1);
        QTest::newRow("a") << QStringLiteral("a") << quint32(0x0A2E9442u);
        QTest::newRow("report.pdf") << QStringLiteral("report.pdf") << quint32(429261275u);
        QTest::newRow("surrogate pair") << QString::fromUtf8("😀 보고서.pdf") << quint32(79014671u);
    }
    void textHash()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(command::textHash(text), hash);
    }

    void hashStaysWithin30BitsAndCountsUtf16Units()
    {
        const QString emoji = QString::fromUtf8("😀 보고서.pdf");
        const quint32 h = command::textHash(emoji);
        // Keeping 30 bits bounds the value below 1073741824, so it also fits a signed 32-bit
        // integer.
        QVERIFY(h > 0 && h < (1u << 30));
        QCOMPARE(command::textHash(emoji), h);
        QVERIFY(command::textHash(QStringLiteral("report.pdf")) != command::textHash(QStringLiteral("report.PDF")));
    }

    void identifierForms()
    {
        // The last three digits are not zero, so an id built from whole seconds would fail the
        // comparisons.
        const qint64 ms = 1767225600123;
        QCOMPARE(command::storageIdFor("u1", ms), QStringLiteral("user_u1_1767225600123"));
        QCOMPARE(command::uploadedFileId(77, ms), QStringLiteral("1767225600123_77"));
        QCOMPARE(command::noteFileId("n9", ms), QStringLiteral("note_n9_1767225600123"));
        QCOMPARE(command::youtubeFileId("dQw4w9WgXcQ", ms), QStringLiteral("youtube_dQw4w9WgXcQ_1767225600123"));
        // The address enters the id only as its hash. The expected text calls textHash too, so
        // this checks the form alone; the hash values are pinned in the textHash table.
        QCOMPARE(command::webFileId("https://x.test/", ms),
                 QStringLiteral("web_%1_1767225600123").arg(command::textHash("https://x.test/")));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A minute of slack absorbs a slow machine while still catching a value in seconds.
        QVERIFY(qAbs(command::nowMs() - now) < 60000);
        // Eight milliseconds must be padded to 008. Only the start is compared, which leaves room
        // for whatever follows the milliseconds.
        QVERIFY(command::clientTimeStamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8))).startsWith("2026-03-04T05:06:07.008"));
    }

    void fileInfoUrlFlag()
    {
        QVERIFY(!SpaceFileInfo({.fileId = "f", .fileName = "a.pdf", .fileExt = "pdf"}).hasUrl);
        // Naming url but giving it a null string counts the same as leaving it out: the flag
        // follows the content.
        QVERIFY(!SpaceFileInfo({.fileId = "f", .url = QString()}).hasUrl);
        QVERIFY(SpaceFileInfo({.fileId = "f", .url = QStringLiteral("https://v.test/x")}).hasUrl);
    }
};

QTEST_GUILESS_MAIN(SpaceRecordsTest)
#include "space_records_test.moc"
