/*
 * Feeds launch argument lists to MultiWindowPayload::tryParse and checks what comes back. Qt Test
 * runs the data function first, then calls the test once per row, so a new case needs only a new
 * row. The rows separate two kinds of bad input: a wrong first argument or id yields no payload at
 * all, while a bad JSON part still yields a tasks window, just without a project.
 */
#include "common/multi_window/multi_window_payload.h"

#include <QTest>

using namespace vantorel;

// Test columns travel through Qt's metatype system, so this has to stand at global scope ahead of
// the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(std::optional<QString>)

// The launch arguments decide the window kind once: a tasks window only for
// "multi_window <integer> [payload]", the main window for anything else.
class MultiWindowPayloadTest : public QObject {
    Q_OBJECT

private slots:
    void tryParse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("tasksWindow");
        QTest::addColumn<int>("windowId");
        QTest::addColumn<std::optional<QString>>("projectId");

        // A typed empty value, because each streamed value must have exactly its column's type; a
        // bare std::nullopt would not match.
        const std::optional<QString> none;
        const auto project = [](const char* id) { return std::optional<QString>(QString::fromUtf8(id)); };
        const QString mw = QStringLiteral("multi_window");

        // Values follow the order of the columns above. Where tasksWindow is false, the 0 and none
        // are only fillers that the test never compares.
        QTest::newRow("no arguments") << QStringList() << false << 0 << none;
        QTest::newRow("id only") << QStringList{mw, QStringLiteral("7")} << true << 7 << none;
        QTest::newRow("only the word") << QStringList{mw} << false << 0 << none;
        QTest::newRow("id not an integer") << QStringList{mw, QStringLiteral("seven")} << false << 0 << none;
        QTest::newRow("id a decimal") << QStringList{mw, QStringLiteral("7.5")} << false << 0 << none;
        QTest::newRow("first argument in capitals") << QStringList{QStringLiteral("Multi_window"), QStringLiteral("7")}
                                                    << false << 0 << none;
        QTest::newRow("first argument with a space")
            << QStringList{QStringLiteral("multi_window "), QStringLiteral("7")} << false << 0 << none;
        QTest::newRow("a deep link instead") << QStringList{QStringLiteral("--url=https://vantorel.app/x")} << false
                                             << 0 << none;
        // From here the id is valid, so the window survives whatever the payload holds: "{oops"
        // and "[1,2]" both still give window 3 with no project.
        QTest::newRow("empty payload") << QStringList{mw, QStringLiteral("3"), QString()} << true << 3 << none;
        QTest::newRow("payload not json") << QStringList{mw, QStringLiteral("3"), QStringLiteral("{oops")} << true << 3
                                          << none;
        QTest::newRow("payload an array") << QStringList{mw, QStringLiteral("3"), QStringLiteral("[1,2]")} << true << 3
                                          << none;
        QTest::newRow("payload a string") << QStringList{mw, QStringLiteral("3"), QStringLiteral("\"tasks\"")} << true
                                          << 3 << none;
        QTest::newRow("entry in capitals with a project")
            << QStringList{mw, QStringLiteral("7"), QStringLiteral(R"({"entry":"TASKS","projectId":"p1"})")} << true
            << 7 << project("p1");
        QTest::newRow("unknown entry") << QStringList{mw, QStringLiteral("2"), QStringLiteral(R"({"entry":"notes"})")}
                                       << true << 2 << none;
        // A number is not converted to text: projectId 12 gives no project, not "12".
        QTest::newRow("entry not text, project not text")
            << QStringList{mw, QStringLiteral("2"), QStringLiteral(R"({"entry":5,"projectId":12})")} << true << 2
            << none;
        QTest::newRow("other keys ignored")
            << QStringList{mw, QStringLiteral("4"), QStringLiteral(R"({"projectId":"프로젝트","x":1})")} << true << 4
            << project("프로젝트");
        // The sign is part of the integer, so -1 comes through unchanged as the window id.
        QTest::newRow("negative id") << QStringList{mw, QStringLiteral("-1")} << true << -1 << none;
    }
    void tryParse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, tasksWindow);
        QFETCH(int, windowId);
        QFETCH(std::optional<QString>, projectId);

        const std::optional<MultiWindowPayload> payload = MultiWindowPayload::tryParse(arguments);
        QCOMPARE(payload.has_value(), tasksWindow);
        // Main window rows end here, before the empty optional could be dereferenced.
        if (!payload)
            return;
        QCOMPARE(payload->windowId, windowId);
        // No column is needed, since an absent, unknown ("notes") or non-text (5) entry also ends
        // up as tasks.
        QVERIFY(payload->entry == MultiWindowEntry::tasks);
        QCOMPARE(payload->projectId, projectId);
    }
};

QTEST_GUILESS_MAIN(MultiWindowPayloadTest)
#include "multi_window_payload_test.moc"
