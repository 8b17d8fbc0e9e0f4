// Copying a chat answer into the open note: the Markdown as rich text between
// two new line breaks at the caret, one attribute per run, the caret after
// it, and the snack bars; a read-only note and a missing editor stay as they are.

#include "common/rich_text/rich_text_controller.h"
#include "features/command/view_models/answer_insertion.h"
#include "support/widgets/snack_bar_recorder.h"

#include <QTest>

using namespace vantorel;
using rich_text::RichTextController;
using rich_text::TextSelection;

Q_DECLARE_METATYPE(vantorel::rich_text::TextSelection)

namespace {

Delta doc(const char* json) { return Delta::fromJsonText(QByteArray(json)); }
QString text(const Delta& d) { return QString::fromUtf8(d.normalized().toJsonText()); }

} // namespace

class AnswerInsertionTest : public QObject {
    Q_OBJECT

private slots:
    // Caret 10: "\n\n" at 10, the answer from 11, the caret after the second
    // line break (a five-character answer ends at 17); a selected range is
    // not replaced and the answer goes where it began. A confirmation for 2 seconds.
    void insertsAtTheCaret_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<TextSelection>("selection");
        QTest::addColumn<QString>("result");
        QTest::addColumn<qsizetype>("caret");
        QTest::newRow("one five-character run") << "abcd" << TextSelection::caret(10)
                                                << R"([{"insert":"0123456789\nabcd\n\nabc\n"}])" << qsizetype(17);
        QTest::newRow("a bold word") << "**hello**" << TextSelection::caret(10)
                                     << R"([{"insert":"0123456789\n"},{"insert":"hello","attributes":{"bold":true}},{"insert":"\n\nabc\n"}])"
                                     << qsizetype(18);
        QTest::newRow("a range: at its base, nothing replaced") << "abcd" << TextSelection{10, 12}
                                                                 << R"([{"insert":"0123456789\nabcd\n\nabc\n"}])" << qsizetype(17);
        QTest::newRow("a range selected backwards") << "abcd" << TextSelection{12, 10}
                                                     << R"([{"insert":"0123456789ab\nabcd\n\nc\n"}])" << qsizetype(19);
    }
    void insertsAtTheCaret()
    {
        QFETCH(QString, markdown);
        QFETCH(TextSelection, selection);
        QFETCH(QString, result);
        QFETCH(qsizetype, caret);
        testing::SnackBarRecorder window;
        RichTextController controller;
        controller.setDelta(doc(R"([{"insert":"0123456789abc\n"}])"));
        controller.updateSelection(selection);
        command::insertTextToEditor(&window, &controller, markdown);
        QCOMPARE(text(controller.toDelta()), result);
        QCOMPARE(controller.selection(), TextSelection::caret(caret));
        QCOMPARE(window.shown.size(), 1);
        QCOMPARE(window.shown[0].message, QStringLiteral("✅ AI 응답이 에디터에 삽입되었습니다."));
        QCOMPARE(window.shown[0].duration, std::chrono::milliseconds(2000));
    }

    // Each run takes only its first attribute and nothing from the run before it.
    void oneAttributePerRun_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("inserted");

        QTest::newRow("heading then paragraph")
            << "# 제목\n\n본문" << R"([{"insert":"\n제목"},{"insert":"\n","attributes":{"header":1}},{"insert":"본문\n\n\n"}])";
        QTest::newRow("strong then emphasis, plain after bold")
            << "**굵게** *기울임* 보통"
            << R"([{"insert":"\n"},{"insert":"굵게","attributes":{"bold":true}},{"insert":" "},{"insert":"기울임","attributes":{"italic":true}},{"insert":" 보통\n\n\n"}])";
        QTest::newRow("both: the first only") << "***둘 다***" << R"([{"insert":"\n"},{"insert":"둘 다","attributes":{"italic":true}},{"insert":"\n\n\n"}])";
        QTest::newRow("inline code") << "`x = 1`" << R"([{"insert":"\n"},{"insert":"x = 1","attributes":{"code":true}},{"insert":"\n\n\n"}])";
        QTest::newRow("tildes stay text") << "~~취소~~" << R"([{"insert":"\n~~취소~~\n\n\n"}])";
        QTest::newRow("two lines of one paragraph") << "한 줄\n두 줄" << R"([{"insert":"\n한 줄 두 줄\n\n\n"}])";
        QTest::newRow("a rule is left out, its line stays") << "a\n\n---\n\nb" << R"([{"insert":"\na\n\nb\n\n\n"}])";
    }
    void oneAttributePerRun()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, inserted);
        RichTextController controller;
        controller.setDelta(doc(R"([{"insert":"\n"}])"));
        command::insertAnswerMarkdown(&controller, markdown);
        QCOMPARE(text(controller.toDelta()), inserted);
    }

    // A read-only note, no editor: nothing inserted, the failure for 3 seconds.
    void refusals()
    {
        testing::SnackBarRecorder window;
        RichTextController controller;
        const Delta before = doc(R"([{"insert":"공유 노트\n"}])");
        controller.setDelta(before);
        controller.setReadOnly(true);
        command::insertTextToEditor(&window, &controller, QStringLiteral("답"));
        command::insertTextToEditor(&window, nullptr, QStringLiteral("답"));
        QCOMPARE(controller.toDelta(), before);
        QCOMPARE(window.shown.size(), 2);
        QVERIFY(window.shown[0].message.startsWith(QStringLiteral("❌ 에디터에 삽입 중 오류가 발생했습니다: 읽기 전용")));
        QCOMPARE(window.shown[0].duration, std::chrono::milliseconds(3000));
        QVERIFY(window.shown[1].message.startsWith(QStringLiteral("❌ 에디터에 삽입 중 오류가 발생했습니다: ")));
    }
};

QTEST_MAIN(AnswerInsertionTest)
#include "answer_insertion_test.moc"
