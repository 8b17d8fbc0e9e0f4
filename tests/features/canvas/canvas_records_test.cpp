// Canvas records and scenes: row defaults and type errors, the key order of a
// stored row, the folder rules of copies, scenes JSON cannot hold, a stored
// scene made ready for the page (editor defaults, no collaborators, only
// well-formed files), scenes from change events and page texts, and the
// plain names exported files are written under.

#include "core/error.h"
#include "features/canvas/models/canvas_model.h"
#include "features/canvas/services/canvas_scene.h"
#include "features/canvas/views/canvas_downloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace vantorel;
using canvas::CanvasModel;

namespace {

// Builds a row that fromJson accepts, then applies the given fields over it. An undefined value
// takes the key out, so row({{"title", QJsonValue::Undefined}}) holds only creator_id.
QJsonObject row(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QJsonObject o{{QStringLiteral("title"), QStringLiteral("Board")}, {QStringLiteral("creator_id"), QStringLiteral("u1")}};
    for (const auto& [key, value] : fields) {
        if (value.isUndefined())
            o.remove(QString::fromUtf8(key));
        else
            o.insert(QString::fromUtf8(key), value);
    }
    return o;
}

// Lists the keys as the object holds them. Unlike QJsonObject, which sorts its keys, OrderedJson
// has an order worth comparing.
QStringList keysOf(const OrderedJson& object)
{
    QStringList keys;
    for (const OrderedJson::Member& m : object.members())
        keys.append(m.key);
    return keys;
}

// Accepts a time less than five seconds from now on either side. The validity check has to come
// first: secsTo gives 0 for an invalid time, which would otherwise pass as recent.
bool recent(const QDateTime& time) { return time.isValid() && qAbs(time.secsTo(QDateTime::currentDateTime())) < 5; }

} // namespace

class CanvasRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Reads a row with only the title and creator, then one with the optional fields set, so that
    // defaults and stored values are both checked.
    void rowDefaults()
    {
        const CanvasModel c = CanvasModel::fromJson(row({}));
        QVERIFY(!c.id);
        QCOMPARE(c.content, QString());
        QCOMPARE(c.canvasType, QStringLiteral("excalidraw"));
        QVERIFY(!c.isShared);
        QVERIFY(!c.folderId);
        QVERIFY(!c.updatedAt);
        // A row without created_at takes the time of reading.
        QVERIFY(recent(c.createdAt));
        // Empty content isn't an error here: the getter gives back nothing.
        QVERIFY(!c.getExcalidrawContent());
        // An unset update time is left out of the written row altogether, while an unset folder is
        // written as null, as rowKeysInOrder checks.
        QVERIFY(!keysOf(c.toJson()).contains(QStringLiteral("updated_at")));

        const CanvasModel stored = CanvasModel::fromJson(row({{"id", QStringLiteral("c1")},
                                                              {"content", QStringLiteral("{\"elements\":[]}")},
                                                              {"canvas_type", QStringLiteral("excalidraw")},
                                                              {"folder_id", QStringLiteral("f1")},
                                                              {"is_shared", true},
                                                              {"created_at", QStringLiteral("2025-05-01T09:30:00+09:00")},
                                                              {"updated_at", QStringLiteral("2025-05-02T10:00:00.123+00:00")}}));
        QCOMPARE(stored.id, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(stored.folderId, std::optional<QString>(QStringLiteral("f1")));
        QVERIFY(stored.isShared);
        // 09:30 at +09:00 is 00:30 UTC, so this fails if the offset in the text is dropped or the
        // time is read as local.
        QCOMPARE(stored.createdAt.toUTC(), QDateTime(QDate(2025, 5, 1), QTime(0, 30), Qt::UTC));
        // The fraction .123 has to survive as 123 milliseconds.
        QCOMPARE(stored.updatedAt->toUTC(), QDateTime(QDate(2025, 5, 2), QTime(10, 0, 0, 123), Qt::UTC));
        QCOMPARE(stored.getExcalidrawContent()->toObject().value(QStringLiteral("elements")).toArray().size(), 0);
    }

    // Each row spoils one field of a row that is otherwise accepted, so the error can only come
    // from that field.
    void wrongKindsFail_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::newRow("title not text") << row({{"title", 5}});
        QTest::newRow("no title") << row({{"title", QJsonValue::Undefined}});
        QTest::newRow("no creator") << row({{"creator_id", QJsonValue::Undefined}});
        QTest::newRow("bad time") << row({{"created_at", QStringLiteral("yesterday")}});
        // Absent content becomes empty text, as rowDefaults shows, but content of the wrong kind
        // is refused.
        QTest::newRow("content not text") << row({{"content", QJsonObject{}}});
    }
    void wrongKindsFail()
    {
        QFETCH(QJsonObject, input);
        QVERIFY_THROWS_EXCEPTION(Error, CanvasModel::fromJson(input));
    }

    // The seven base keys are written even for a canvas that was never stored. The id and update
    // time follow them at the end, and only once they are set.
    void rowKeysInOrder()
    {
        CanvasModel c{std::nullopt, QStringLiteral("Board"), QDateTime::currentDateTime()};
        c.creatorId = QStringLiteral("u1");
        const QStringList base{QStringLiteral("title"),      QStringLiteral("content"),    QStringLiteral("canvas_type"),
                               QStringLiteral("created_at"), QStringLiteral("folder_id"),  QStringLiteral("creator_id"),
                               QStringLiteral("is_shared")};
        QCOMPARE(keysOf(c.toJson()), base);
        QVERIFY(c.toJson().value(u"folder_id").isNull());
        c.id = QStringLiteral("c1");
        c.updatedAt = QDateTime::currentDateTime();
        QCOMPARE(keysOf(c.toJson()), base + QStringList({QStringLiteral("id"), QStringLiteral("updated_at")}));
    }

    // A copy has three outcomes for the folder: leaving the field out keeps "f1", an empty
    // optional clears it, and a text moves the canvas to "f2". A change to copyWith must keep the
    // first two apart, or a rename would drop the canvas out of its folder.
    void copiesCountAsChangedAndKeepOrMoveTheFolder()
    {
        // The update time lies years back, so a recent one on the copy proves that copyWith set it
        // anew rather than carried it over.
        CanvasModel c = CanvasModel::fromJson(row({{"folder_id", QStringLiteral("f1")},
                                                   {"updated_at", QStringLiteral("2020-01-01T00:00:00+00:00")},
                                                   {"created_at", QStringLiteral("2020-01-01T00:00:00+00:00")},
                                                   {"is_shared", true}}));
        const CanvasModel renamed = c.copyWith({.title = QStringLiteral("New")});
        QCOMPARE(renamed.title, QStringLiteral("New"));
        QCOMPARE(renamed.folderId, c.folderId);
        QVERIFY(recent(*renamed.updatedAt));
        QCOMPARE(renamed.createdAt, c.createdAt);
        QVERIFY(renamed.isShared);
        const CanvasModel top = c.copyWith({.folderId = std::optional<QString>()});
        QVERIFY(!top.folderId);
        const CanvasModel moved = c.copyWith({.folderId = QStringLiteral("f2")});
        QCOMPARE(moved.folderId, std::optional<QString>(QStringLiteral("f2")));
        const QDateTime at(QDate(2024, 1, 1), QTime(8, 0));
        // A time given by the caller wins over the current one.
        QCOMPARE(*c.copyWith({.updatedAt = at}).updatedAt, at);
    }

    // Setting a scene does two things: it stores the compact JSON text as content, and it sets the
    // update time, which was empty until then.
    void scenesBecomeContent()
    {
        CanvasModel c{std::nullopt, QStringLiteral("Board"), QDateTime::currentDateTime()};
        c.setExcalidrawContent(OrderedJson::object({{QStringLiteral("elements"), OrderedJson::array()}}));
        QCOMPARE(c.content, QStringLiteral(R"({"elements":[]})"));
        QVERIFY(recent(*c.updatedAt));
        // Content can be assigned directly, without a check. The getter then answers broken JSON
        // with nothing, whereas scene::prepare throws on it.
        c.content = QStringLiteral("{not json");
        QVERIFY(!c.getExcalidrawContent());
    }

    void storedScenesAreMadeReadyForThePage()
    {
        // Two of the six files meet the conditions: an object with a data: URL and a text
        // mimeType. The other four each break one of them: a web address, no mimeType, a plain
        // text in place of the object, and a number as mimeType.
        const QJsonObject stored{
            {QStringLiteral("elements"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")}}}},
            {QStringLiteral("appState"), QJsonObject{{QStringLiteral("theme"), QStringLiteral("dark")},
                                                     {QStringLiteral("collaborators"), QJsonObject{}},
                                                     {QStringLiteral("zoom"), QJsonObject{{QStringLiteral("value"), 2}}}}},
            {QStringLiteral("files"),
             QJsonObject{
                 {QStringLiteral("kept"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("data:image/png;base64,AAAA")},
                                                      {QStringLiteral("mimeType"), QStringLiteral("image/png")}}},
                 {QStringLiteral("dated"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("data:image/png;base64,AAAA")},
                                                       {QStringLiteral("mimeType"), QStringLiteral("image/png")},
                                                       {QStringLiteral("created"), 1234}}},
                 {QStringLiteral("remote"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("https://x/y.png")},
                                                        {QStringLiteral("mimeType"), QStringLiteral("image/png")}}},
                 {QStringLiteral("noMime"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("data:image/png;base64,AAAA")}}},
                 {QStringLiteral("notObject"), QStringLiteral("x")},
                 {QStringLiteral("mimeNotText"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("data:image/png;base64,A")},
                                                             {QStringLiteral("mimeType"), 5}}}}}};
        // The second argument is the creation time for files that carry none.
        const auto prepared = canvas::scene::prepare(QString::fromUtf8(QJsonDocument(stored).toJson()), 777);
        QCOMPARE(prepared.elements.size(), 1);
        QCOMPARE(prepared.appState.value(u"theme").toString(), QStringLiteral("dark"));
        QVERIFY(!prepared.appState.contains(QStringLiteral("collaborators")));
        // The stored state has no stroke colour or opacity, so these come from the defaults, while
        // the stored theme above stays as it was.
        QCOMPARE(prepared.appState.value(u"currentItemStrokeColor").toString(), QStringLiteral("#1e1e1e"));
        QCOMPARE(prepared.appState.value(u"currentItemOpacity").toInt(), 100);
        QVERIFY(prepared.appState.value(u"gridSize").isNull());
        // QJsonObject sorts its keys, so "dated" comes before "kept" although it was written
        // second.
        QCOMPARE(prepared.files.keys(), (QStringList{QStringLiteral("dated"), QStringLiteral("kept")}));
        // The stored file had no id; it is given the key it is filed under.
        QCOMPARE(prepared.files.value(u"kept").toObject().value(u"id").toString(), QStringLiteral("kept"));
        // "kept" has no created value and receives the 777 passed in, while "dated" keeps its own
        // 1234.
        QCOMPARE(prepared.files.value(u"kept").toObject().value(u"created").toDouble(), 777.0);
        QCOMPARE(prepared.files.value(u"dated").toObject().value(u"created").toInt(), 1234);

        // Missing parts are no error: an empty object gives no elements and exactly the default
        // state.
        const auto bare = canvas::scene::prepare(QStringLiteral("{}"), 0);
        QVERIFY(bare.elements.isEmpty());
        QCOMPARE(bare.appState, canvas::scene::defaultAppState());
    }

    // Covers broken syntax, a root that is valid JSON but no object, and elements of the wrong
    // kind. Leaving elements out is allowed, but giving an object in their place is not.
    void unreadableStoredScenesFail_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("not json") << "{elements";
        QTest::newRow("a list") << "[1, 2]";
        QTest::newRow("elements not a list") << R"({"elements": {"a": 1}})";
    }
    void unreadableStoredScenesFail()
    {
        QFETCH(QString, content);
        QVERIFY_THROWS_EXCEPTION(Error, canvas::scene::prepare(content, 0));
    }

    // A change without elements yields no scene. With elements alone, the background colour and
    // the empty files are filled in around them.
    void changesBecomeScenes()
    {
        QVERIFY(!canvas::scene::fromChange(QJsonObject{{QStringLiteral("other"), 1}}));
        // The bare number 1 isn't a drawing element, yet it comes through unchanged: entries of
        // the list are passed on unchecked.
        const auto scene = canvas::scene::fromChange(QJsonObject{{QStringLiteral("elements"), QJsonArray{1}}});
        QVERIFY(scene);
        // Comparing the text rather than the parsed object also fixes the key order and the
        // compact form.
        QCOMPARE(QString::fromUtf8(scene->toJsonText()),
                 QStringLiteral(R"({"type":"excalidraw","version":2,"source":"https://excalidraw.com","elements":[1],)"
                                R"("appState":{"viewBackgroundColor":"#ffffff"},"files":{}})"));
    }

    // The flag says whether the page sent the JSON itself or a JSON string that contains it. With
    // true, the text is decoded twice: first the outer quotes and backslashes go, then the
    // remaining {"elements":[]} is parsed.
    void pageTextsDecode()
    {
        // "elements" before "b" isn't alphabetical, so the round trip also shows that the key
        // order of the page is kept.
        const QString plain = QStringLiteral(R"({"elements":[],"b":"x"})");
        QCOMPARE(QString::fromUtf8(canvas::scene::decodePageText(plain, false).toJsonText()), plain);
        const QString quoted = QStringLiteral("\"{\\\"elements\\\":[]}\"");
        QCOMPARE(QString::fromUtf8(canvas::scene::decodePageText(quoted, true).toJsonText()), QStringLiteral("{\"elements\":[]}"));
        QVERIFY_THROWS_EXCEPTION(Error, canvas::scene::decodePageText(QStringLiteral("{oops"), false));
    }

    // The name is what follows the last separator, with slash and backslash both counting on every
    // platform: "a\b/c.json" gives "c.json". If that last part is empty, "." or "..", the name is
    // refused.
    void plainFileNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("plain"); // empty: refused
        QTest::newRow("plain") << "x.png" << "x.png";
        QTest::newRow("up") << "../x.png" << "x.png";
        QTest::newRow("backslashes") << "..\\..\\x.svg" << "x.svg";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        QTest::newRow("mixed") << "a\\b/c.json" << "c.json";
        QTest::newRow("empty") << "" << "";
        // The last part is "."; the usable "a" before it isn't taken as a fallback.
        QTest::newRow("dot") << "a/." << "";
        QTest::newRow("dots") << ".." << "";
        // Nothing follows the separator, so this is refused instead of being shortened to "dir".
        QTest::newRow("trailing separator") << "dir/" << "";
    }
    void plainFileNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, plain);
        // A refusal comes back as an empty optional, turned here into the empty text that stands
        // for it in the table.
        QCOMPARE(canvas::plainFileName(given).value_or(QString()), plain);
    }
};

QTEST_GUILESS_MAIN(CanvasRecordsTest)
#include "canvas_records_test.moc"
