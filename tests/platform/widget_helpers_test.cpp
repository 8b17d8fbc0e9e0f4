/*
 * Checks the helpers that other widget tests build on, using plain Qt widgets: typing text,
 * clicking, finding a child by name and type, and waiting while events run. Each helper must act
 * as a user would, so the tests watch signals that Qt sends for user input as well as the final
 * state.
 */
#include "support/widgets/widget_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace vantorel;
using testing::click;
using testing::waitFor;

class WidgetHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void typeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("Hello, world 123!");
        QTest::newRow("hangul") << QStringLiteral("안녕하세요");
        QTest::newRow("mixed") << QStringLiteral("노트 title: 제목 2개");
        // This character takes two UTF-16 units, and both must arrive together for the text to
        // match.
        QTest::newRow("outside the basic plane") << QStringLiteral("😀 웃음");
        QTest::newRow("jamo and latin-1") << QStringLiteral("ㄱㄴ café");
    }
    void typeText()
    {
        QFETCH(QString, text);
        QLineEdit line;
        QString changedTo;
        // QLineEdit sends textEdited for user edits but not for setText(), so the ">" set next
        // does not reach this variable.
        connect(&line, &QLineEdit::textEdited, this, [&](const QString& t) { changedTo = t; });
        line.setText(QStringLiteral(">"));
        testing::typeText(&line, text);
        QCOMPARE(line.text(), QStringLiteral(">") + text);
        QCOMPARE(changedTo, line.text()); // the widget saw user edits, not a programmatic change

        QTextEdit edit;
        // The line break must be typed as a new paragraph, giving the same text twice on two
        // lines.
        testing::typeText(&edit, text + QStringLiteral("\n") + text);
        QCOMPARE(edit.toPlainText(), text + QStringLiteral("\n") + text);
    }

    void clickAndFind()
    {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        auto* save = new QPushButton(QStringLiteral("저장"));
        save->setObjectName(QStringLiteral("saveButton"));
        auto* title = new QLineEdit;
        title->setObjectName(QStringLiteral("titleField"));
        layout->addWidget(save);
        layout->addWidget(title);
        root.show();

        QPushButton* found = testing::findChild<QPushButton>(&root, QStringLiteral("saveButton"));
        QCOMPARE(found, save);
        int clicks = 0;
        connect(found, &QPushButton::clicked, this, [&] { ++clicks; });
        click(found);
        QCOMPARE(clicks, 1);

        // Missing names, and a name on a child of another type, fail the test
        // (expected here) and give null.
        QEXPECT_FAIL("", "no child of that name", Continue);
        // The check inside findChild uses up the expected failure, so the QVERIFY around it must
        // then pass on the null result.
        QVERIFY(!testing::findChild<QPushButton>(&root, QStringLiteral("deleteButton")));
        QEXPECT_FAIL("", "the child of that name is not a button", Continue);
        // The field exists under this name but is a line edit, so a match by name alone is not
        // enough.
        QVERIFY(!testing::findChild<QPushButton>(&root, QStringLiteral("titleField")));
    }

    void waitForPumpsTheEventLoop()
    {
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        // Even a timer of 0 ms fires only from the event loop, so a wait that merely slept would
        // never see it.
        QVERIFY(waitFor([&] { return fired; }));
        // A condition that stays false must end the wait after the given 20 ms with false, not
        // hang.
        QVERIFY(!waitFor([] { return false; }, 20));
    }
};

QTEST_MAIN(WidgetHelpersTest)
#include "widget_helpers_test.moc"
