// The records of the notes library: reading rows with their defaults and type
// errors, the like count of list rows, what the writers produce (no id, ids as
// text, zoned timestamps), and the identities of notes and tabs.

#include "core/error.h"
#include "core/time.h"
#include "features/canvas/models/canvas_model.h"
#include "features/mention/models/mention_model.h"
#include "features/notes/models/folder_model.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_reference.h"
#include "features/notes/models/tab_item.h"
#include "features/notes/services/note_search.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace vantorel;
using namespace vantorel::notes;

namespace {

// A row from which title, creator_id or created_at cannot be left out, since reading then fails.
// The tests start from it and change one column at a time.
QJsonObject minimalRow()
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")},
                       {QStringLiteral("title"), QStringLiteral("Plan")},
                       {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("insert"), QStringLiteral("hi\n")}}}},
                       {QStringLiteral("creator_id"), QStringLiteral("u1")},
                       {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00+09:00")}};
}

// The row is taken by value, so the caller's object stays as it was. Undefined removes the column,
// while Null stays in the row as a null, which lets a test tell a missing column from an empty
// one.
QJsonObject with(QJsonObject row, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        row.remove(key);
    else
        row.insert(key, value);
    return row;
}

// Only the end of the text is tested: Z or a signed hh:mm. A time without an offset, such as
// 2025-05-01T09:30:00, has no sign before its last five characters and fails.
const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"));

} // namespace

// The checks go both ways: rows read into models with fromJson, and models written back with
// toJson. Most cases derive from minimalRow(), so a change there reaches nearly the whole class.
class NoteRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void missingOptionalColumnsReadAsDefaults()
    {
        const NoteModel note = NoteModel::fromJson(minimalRow());
        QCOMPARE(note.likesCount, 0);
        QVERIFY(!note.isShared);
        QVERIFY(!note.canFork);
        QVERIFY(note.sharedWith.isEmpty());
        QCOMPARE(note.sharingType, SharingType::Private);
        QVERIFY(!note.folderId);
        // 09:30 at +09:00 is 00:30 UTC, so the offset in the text must be applied and not dropped.
        QCOMPARE(note.createdAt.toUTC(), QDateTime(QDate(2025, 5, 1), QTime(0, 30), Qt::UTC));
    }

    // The match is exact, case included, and whatever does not match falls back to Private instead
    // of failing. An unknown value therefore never makes a note more widely shared.
    void sharingTypeIsReadFromItsThreeTexts_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<SharingType>("expected");
        QTest::newRow("public") << QJsonValue(QStringLiteral("public")) << SharingType::Public;
        QTest::newRow("only_members") << QJsonValue(QStringLiteral("only_members")) << SharingType::OnlyMembers;
        QTest::newRow("private") << QJsonValue(QStringLiteral("private")) << SharingType::Private;
        QTest::newRow("other case") << QJsonValue(QStringLiteral("PUBLIC")) << SharingType::Private;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << SharingType::Private;
        QTest::newRow("number") << QJsonValue(2) << SharingType::Private;
    }
    void sharingTypeIsReadFromItsThreeTexts()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(SharingType, expected);
        QCOMPARE(NoteModel::fromJson(with(minimalRow(), QStringLiteral("sharing_type"), stored)).sharingType, expected);
    }

    // A required column fails when it is missing, null or of the wrong type. An optional one such
    // as likes_count may be missing, but a value of the wrong type still fails.
    void malformedRowsFail_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("no title") << with(minimalRow(), QStringLiteral("title"), QJsonValue::Undefined);
        QTest::newRow("title not text") << with(minimalRow(), QStringLiteral("title"), 5);
        // The model insists on a list of operations here, while contentText in the search also
        // takes a plain text.
        QTest::newRow("content as text") << with(minimalRow(), QStringLiteral("content"), QStringLiteral("hi"));
        QTest::newRow("no creator") << with(minimalRow(), QStringLiteral("creator_id"), QJsonValue::Null);
        QTest::newRow("no created_at") << with(minimalRow(), QStringLiteral("created_at"), QJsonValue::Undefined);
        QTest::newRow("unparsable created_at") << with(minimalRow(), QStringLiteral("created_at"), QStringLiteral("yesterday"));
        QTest::newRow("likes_count as text") << with(minimalRow(), QStringLiteral("likes_count"), QStringLiteral("3"));
    }
    void malformedRowsFail()
    {
        QFETCH(QJsonObject, row);
        QVERIFY_THROWS_EXCEPTION(Error, NoteModel::fromJson(row));
    }

    void listRowsTakeTheEmbeddedLikeCount_data()
    {
        QTest::addColumn<QJsonValue>("embedded");
        QTest::addColumn<int>("expected");
        // Builds the nested shape in which the count arrives: a list holding one object with a
        // count.
        const auto count = [](const QJsonValue& n) { return QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("count"), n}}}); };
        QTest::newRow("zero beats the stored 5") << count(0) << 0;
        QTest::newRow("three") << count(3) << 3;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0;
        QTest::newRow("empty list") << QJsonValue(QJsonArray()) << 0;
        QTest::newRow("null count") << count(QJsonValue::Null) << 0;
    }
    void listRowsTakeTheEmbeddedLikeCount()
    {
        QFETCH(QJsonValue, embedded);
        QFETCH(int, expected);
        // The stored 5 is set in each case, so an expected 0 shows that a missing, null or empty
        // embedded count also replaces it instead of letting it through.
        QJsonObject row = with(minimalRow(), QStringLiteral("likes_count"), 5);
        row = with(row, QStringLiteral("note_likes"), embedded);
        // The order matters: the embedded count has to be moved into the row first, because
        // fromJson then takes likesCount from it.
        QCOMPARE(NoteModel::fromJson(search::withEmbeddedLikeCount(row)).likesCount, expected);
    }

    // Null or a missing value means no likes, but a text in this place is an error and is not read
    // as 0.
    void malformedEmbeddedCountFails()
    {
        const QJsonObject row = with(minimalRow(), QStringLiteral("note_likes"), QStringLiteral("many"));
        QVERIFY_THROWS_EXCEPTION(Error, search::withEmbeddedLikeCount(row));
    }

    void writerLeavesOutTheIdAndWritesIdsAsText()
    {
        // One number and one text, so the writer has to turn 7 into "7" and leave u2 as it is.
        QJsonObject row = with(minimalRow(), QStringLiteral("shared_with"), QJsonArray{7, QStringLiteral("u2")});
        row = with(row, QStringLiteral("sharing_type"), QStringLiteral("only_members"));
        const QJsonObject written = NoteModel::fromJson(row).toJson();
        QVERIFY(!written.contains(QStringLiteral("id")));
        QCOMPARE(written.value(QStringLiteral("shared_with")).toArray(), (QJsonArray{QStringLiteral("7"), QStringLiteral("u2")}));
        QCOMPARE(written.value(QStringLiteral("sharing_type")).toString(), QStringLiteral("only_members"));
        // isNull() is false for a missing key, so folder_id must be written as an explicit null
        // and not left out.
        QVERIFY(written.value(QStringLiteral("folder_id")).isNull());
    }

    void timestampsAreWrittenWithTheirOffset()
    {
        // This time is in the machine's local zone, and Qt's ISO text for such a time carries no
        // offset. The writers have to add it, or a reader elsewhere would take it for another
        // moment.
        const QDateTime local(QDate(2025, 5, 1), QTime(9, 30));
        const NoteModel note = NoteModel::fromJson(minimalRow()).copyWith({.createdAt = local});
        const QString text = note.toJson().value(QStringLiteral("created_at")).toString();
        QVERIFY2(zoned.match(text).hasMatch(), qPrintable(text));
        // Compares moments and not texts, since the offset written depends on the zone of the
        // machine that runs the test.
        QCOMPARE(timeutil::parseIso(text)->toMSecsSinceEpoch(), local.toMSecsSinceEpoch());

        FolderModel folder{std::nullopt, QStringLiteral("u1"), QStringLiteral("f"), local, std::nullopt};
        QVERIFY(zoned.match(folder.toJson().value(QStringLiteral("created_at")).toString()).hasMatch());
        QVERIFY(!folder.toJson().contains(QStringLiteral("id")));
        mention::MentionModel m;
        m.createdAt = local;
        QVERIFY(zoned.match(m.toJson().value(QStringLiteral("created_at")).toString()).hasMatch());
    }

    // Equality looks at the id and the like count, so a new title or folder leaves a note equal
    // while a new like does not. The hash must agree with this, or a QSet could hold equal notes
    // twice.
    void notesAreEqualByIdAndLikeCount()
    {
        const NoteModel a = NoteModel::fromJson(minimalRow());
        const NoteModel edited = a.copyWith({.title = QStringLiteral("Other"), .folderId = QStringLiteral("f1")});
        const NoteModel liked = a.copyWith({.likesCount = 1});
        QVERIFY(a == edited);
        QCOMPARE(qHash(a), qHash(edited));
        QVERIFY(!(a == liked));
        const QSet<NoteModel> set{a, edited, liked};
        // a and edited fall together and liked stays apart, which leaves two.
        QCOMPARE(set.size(), 2);
        QVERIFY(!a.copyWith({.folderId = std::optional<QString>()}).folderId);
    }

    void aReferenceNeedsAStoredNote()
    {
        const NoteModel stored = NoteModel::fromJson(minimalRow());
        QCOMPARE(NoteReference::fromNoteModel(stored).id, QStringLiteral("n1"));
        // An empty optional given to copyWith clears the id, whereas a field left out of the
        // braces keeps its value. A note without an id cannot be referred to, so this throws.
        QVERIFY_THROWS_EXCEPTION(Error, NoteReference::fromNoteModel(stored.copyWith({.id = std::optional<QString>()})));
    }

    // The type belongs to the identity because a note and a PDF may share the id x. The title does
    // not, so renaming a tab does not make it another one.
    void tabsAreTheSameByIdAndType()
    {
        const NoteModel note = NoteModel::fromJson(minimalRow());
        const TabItem noteTab{QStringLiteral("x"), QStringLiteral("Plan"), TabType::Note, note};
        const TabItem pdfTab{QStringLiteral("x"), QStringLiteral("a.pdf"), TabType::Pdf,
                             QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}};
        const TabItem renamed{QStringLiteral("x"), QStringLiteral("Renamed"), TabType::Note, note};
        QVERIFY(!(noteTab == pdfTab));
        QVERIFY(noteTab == renamed);
        QCOMPARE(qHash(noteTab), qHash(renamed));
    }

    // Unlike a note, which fails without created_at, a canvas gets a valid time of its own, and
    // its id stays empty.
    void aCanvasWithoutCreationTimeIsNew()
    {
        const auto canvas = canvas::CanvasModel::fromJson(
            QJsonObject{{QStringLiteral("title"), QStringLiteral("board")}, {QStringLiteral("creator_id"), QStringLiteral("u1")}});
        QVERIFY(!canvas.id);
        QVERIFY(canvas.createdAt.isValid());
    }
};

// This defines main(), so the file builds into a program of its own, apart from the ranking tests.
QTEST_GUILESS_MAIN(NoteRecordsTest)
#include "note_records_test.moc"
