// The mind-map dialog over a window: saving what is shown, the editor's
// timer and redraw, the header per mode, closing by a tap outside. With
// VANTOREL_SCREENSHOT_DIR set it saves screenshots of both modes there.
#include "common/mind_map/markmap_dialog.h"
#include "platform/web_view/web_page_view.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using common::MarkmapDialog;
using testing::await;
using testing::waitFor;

namespace {

// Has no spaces or line breaks at either end, so trimming leaves it unchanged and it can be
// compared exactly.
const QString kInput = QStringLiteral("# 주제\n## 가지 1\n- 잎\n## 가지 2");
// The seconds are there to show that they are left out of the suggested file name, which ends in
// 0905.
const QDateTime kNow(QDate(2025, 3, 7), QTime(9, 5, 42));

// Short waits keep the tests fast. Tests that must leave the editor before its idle wait runs out
// pass 30 seconds instead, so that timer can't fire during the test.
MarkmapDialog::Timing quick(std::chrono::milliseconds idle = std::chrono::milliseconds(30))
{
    MarkmapDialog::Timing t;
    t.firstPush = std::chrono::milliseconds(10);
    t.editorIdle = idle;
    t.redraw = std::chrono::milliseconds(10);
    return t;
}

} // namespace

// Each test gets a new window and fake file dialogs from init(), then opens a dialog over them
// with short timings and a fixed clock. Parts are found by object name and clicked like a user
// would, and results are read from the recorder, the fakes or the page's own script state.
class MarkmapDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::SnackBarRecorder> window;
    std::unique_ptr<testing::FakeFileDialogs> files;
    QTemporaryDir dir;

    // QDialog's open() returns at once instead of blocking, so the test goes on while the dialog
    // is up. Timers inside the dialog run only when the test waits.
    MarkmapDialog* open(MarkmapDialog::Timing timing = quick())
    {
        auto* dialog = new MarkmapDialog(window.get(), kInput, timing, [] { return kNow; });
        dialog->open();
        return dialog;
    }
    template <typename T = QWidget>
    T* part(MarkmapDialog* dialog, const char* name) { return testing::findChild<T>(dialog, QString::fromLatin1(name)); }
    QPlainTextEdit* editor(MarkmapDialog* d) { return part<QPlainTextEdit>(d, "markmapMarkdownEdit"); }
    void toEditor(MarkmapDialog* d) { part<QPushButton>(d, "markmapEditPart")->click(); }
    void toMap(MarkmapDialog* d) { part<QPushButton>(d, "markmapViewPart")->click(); }

    // What the page was last given, once it drew it.
    QString drawnMarkdown(MarkmapDialog* d)
    {
        // window.received exists only after pageReady() has wrapped the draw function and a later
        // push has arrived. Before that the script gives null, which reads as an empty string.
        return await(d->webView()->runJavaScript(QStringLiteral("window.received === undefined ? null : window.received"))).toString();
    }
    // Waits up to 20 seconds for the page to report its first content, then wraps its draw
    // function. The first push is thus not counted, and pushes() starts at 0. The wrapper still
    // calls the original, so the map is drawn as usual.
    bool pageReady(MarkmapDialog* d)
    {
        if (!waitFor([&] { return await(d->webView()->runJavaScript(QStringLiteral("window.isContentSet === true"))).toBool(); }, 20000))
            return false;
        // Records every push from here on.
        await(d->webView()->runJavaScript(QStringLiteral(
            "(function () { var draw = window.setMarkmapContent; window.pushes = 0;"
            " window.setMarkmapContent = function (m) { window.pushes++; window.received = m; return draw(m); }; })()")));
        return true;
    }
    int pushes(MarkmapDialog* d) { return await(d->webView()->runJavaScript(QStringLiteral("window.pushes"))).toInt(); }

private slots:
    // Runs once before the first test, so the assets folder is set before a dialog is created.
    void initTestCase() { qputenv("VANTOREL_ASSETS_DIR", VANTOREL_SOURCE_ASSETS); }

    // Runs before each test function and each data row, so no message or file dialog call carries
    // over.
    void init()
    {
        window = std::make_unique<testing::SnackBarRecorder>();
        window->resize(1280, 800);
        window->show();
        files = std::make_unique<testing::FakeFileDialogs>();
    }

    void cleanup()
    {
        files.reset();
        window.reset();
    }

    void savingRightAwaySavesTheInput()
    {
        // No event loop turn lies between opening and the click, so even the 10 ms first push has
        // not run. The saved text must therefore come from the input, not from the page.
        MarkmapDialog* d = open();
        files->saveAnswer = dir.filePath(QStringLiteral("now.html"));
        part<QToolButton>(d, "markmapSave")->click();
        QVERIFY(waitFor([&] { return !window->shown.isEmpty(); }));
        // value(0) gives a default entry if no dialog was asked for, so the test fails on the
        // comparison instead of reading past the end.
        QCOMPARE(files->calls.value(0).suggestedName, QStringLiteral("mindmap_20250307_0905.html"));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::green);
        QFile saved(*files->saveAnswer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The Markdown must stand in the HTML unchanged and on lines of its own, which is why the
        // search includes the line breaks around it.
        QVERIFY(QString::fromUtf8(saved.readAll()).contains(QLatin1Char('\n') + kInput + QLatin1Char('\n')));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::green);
    }

    void headerFollowsTheMode()
    {
        MarkmapDialog* d = open();
        QCOMPARE(part<QLabel>(d, "markmapTitle")->text(), QStringLiteral("마인드맵"));
        for (const char* name : {"markmapZoomIn", "markmapZoomOut", "markmapSave"})
            QVERIFY(part<QToolButton>(d, name)->isVisible());
        QCOMPARE(part<QToolButton>(d, "markmapZoomIn")->toolTip(), QStringLiteral("확대"));
        part<QPushButton>(d, "markmapViewPart")->click(); // the active part does nothing
        QVERIFY(!d->editorMode());
        toEditor(d);
        QVERIFY(d->editorMode());
        QCOMPARE(part<QLabel>(d, "markmapTitle")->text(), QStringLiteral("마크다운 편집기"));
        for (const char* name : {"markmapZoomIn", "markmapZoomOut", "markmapSave"})
            QVERIFY(!part<QToolButton>(d, name)->isVisible());
        QVERIFY(part<QToolButton>(d, "markmapClose")->isVisible());
        QCOMPARE(editor(d)->toPlainText(), kInput);
    }

    void characterCountIsOfTheUntrimmedText()
    {
        MarkmapDialog* d = open();
        toEditor(d);
        editor(d)->clear();
        // Two spaces, one Hangul syllable, one letter and two spaces make 6, so the spaces at both
        // ends count.
        testing::typeText(editor(d), QStringLiteral("  가b  "));
        QCOMPARE(part<QLabel>(d, "markmapCharCount")->text(), QStringLiteral("6 글자"));
    }

    void emptiedEditorLeftInTimeKeepsTheMarkdown()
    {
        // With a 30 second wait the emptied text is never taken over by the idle timer. Only the
        // redraw on the way back to the map sees it, and the old Markdown survives.
        MarkmapDialog* d = open(quick(std::chrono::seconds(30)));
        toEditor(d);
        editor(d)->clear();
        toMap(d);
        QTest::qWait(50); // the redraw runs and skips the empty text
        QCOMPARE(d->currentMarkdown(), kInput);
        toEditor(d);
        QCOMPARE(editor(d)->toPlainText(), kInput);
    }

    void emptiedEditorAfterTheWaitLeavesNothingToSave()
    {
        MarkmapDialog* d = open();
        toEditor(d);
        editor(d)->clear();
        // Here the 30 ms wait runs out while the editor is still open, so the empty text becomes
        // the current Markdown. This is the counterpart of the test above, where leaving early
        // keeps the old text.
        QVERIFY(waitFor([&] { return d->currentMarkdown().isEmpty(); }));
        toMap(d);
        part<QToolButton>(d, "markmapSave")->click();
        QVERIFY(waitFor([&] { return !window->shown.isEmpty(); }));
        QCOMPARE(window->shown.last().message, QStringLiteral("저장할 마인드맵 내용이 없습니다."));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::orange);
        // The empty check comes before the file dialog, so the user is not asked for a name first.
        QVERIFY(files->calls.isEmpty());
    }

    void redrawsOnceFromTheEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("pushesAfter");
        // Outer spaces are trimmed before the text is pushed and kept. In the next row nothing is
        // left after trimming, so there is no push and the input stays.
        QTest::newRow("new text") << "  # 새 지도\n- 하나  " << "# 새 지도\n- 하나" << 1;
        QTest::newRow("only spaces") << "   " << kInput << 0;
    }

    void redrawsOnceFromTheEditor()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, pushesAfter);
        MarkmapDialog* d = open(quick(std::chrono::seconds(30)));
        QVERIFY(d->webView());
        // Must come before the edit, or the dialog's first push would be counted with the one
        // under test.
        QVERIFY(pageReady(d));
        toEditor(d);
        editor(d)->setPlainText(typed);
        toMap(d); // back before the editor's wait ran out
        // Far longer than the 10 ms redraw delay, so a wrongly repeated push would have arrived
        // and been counted.
        QTest::qWait(300);
        QCOMPARE(pushes(d), pushesAfter);
        QCOMPARE(d->currentMarkdown(), shown);
        if (pushesAfter)
            QCOMPARE(drawnMarkdown(d), shown);
    }

    void aTapOutsideCloses()
    {
        // QPointer turns null when the object is destroyed, so the final wait proves that the
        // dialog was deleted and not merely hidden.
        QPointer<MarkmapDialog> d = open();
        QVERIFY(waitFor([&] { return d->isVisible(); }));
        QWidget* backdrop = window->findChild<QWidget*>(QStringLiteral("dialogBackdrop"));
        QVERIFY(backdrop);
        // Only a press is sent, because a full click would send its release to a widget that may
        // already be gone. The point lies in the backdrop's corner, away from the dialog.
        QTest::mousePress(backdrop, Qt::LeftButton, {}, QPoint(3, 3)); // the dialog goes with its backdrop at the press
        QVERIFY(waitFor([&] { return d.isNull(); }));
    }

    void screenshots()
    {
        const QString out = testing::screenshotFolder();
        if (out.isEmpty())
            QSKIP("VANTOREL_SCREENSHOT_DIR not set");
        for (const QSize size : {QSize(600, 600), QSize(1280, 800)}) {
            window->resize(size);
            MarkmapDialog* d = open();
            QVERIFY(pageReady(d));
            QTest::qWait(1200);
            const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QDir().mkpath(out);
            // Grabbing the window does not include the dialog, so the dialog is grabbed separately
            // and painted in at its offset from the window.
            const auto shoot = [&](const QString& name) {
                QPixmap shot = window->grab();
                QPainter painter(&shot);
                painter.drawPixmap(d->geometry().topLeft() - window->geometry().topLeft(), d->grab());
                // The painter must let go of the pixmap before it is saved.
                painter.end();
                return shot.save(out + QStringLiteral("/markmap_dialog_%1_%2.png").arg(name, tag));
            };
            QVERIFY(shoot(QStringLiteral("map")));
            toEditor(d);
            QTest::qWait(200);
            QVERIFY(shoot(QStringLiteral("editor")));
            // Closes this dialog before the next size opens its own, and the wait after it lets
            // the event loop finish the closing.
            d->reject();
            QTest::qWait(100);
        }
    }
};

int main(int argc, char** argv)
{
    // This attribute has to be set before the application object exists. QTEST_MAIN would create
    // that object itself, hence the written-out main.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    MarkmapDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "markmap_dialog_test.moc"
