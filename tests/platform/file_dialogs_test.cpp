// The system's file dialogs, the real Qt dialog driven as a user drives it:
// a file typed and Enter, Escape, and the dialog going away with its window.

#include "platform/file_dialogs/file_dialogs.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::platform;

// Each test starts a dialog call and keeps its task, drives the dialog while the task is pending,
// and then awaits the answer. Awaiting first would block, since nobody would be left to answer the
// dialog.
class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        // The file has to exist, because an open dialog accepts only names of files that are
        // there.
        QFile png(folder_.filePath(QStringLiteral("사진.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write("\x89PNG\r\n\x1a\n");
    }
    void init()
    {
        window_ = new QWidget;
        window_->resize(800, 600);
        window_->show();
        // Key events and focus need a window that is really on screen, so no test starts before
        // that.
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    // Also runs after the test that deletes the window itself; that one leaves a null pointer, and
    // deleting null does nothing.
    void cleanup() { delete window_; }

    void openGivesTheFileTyped()
    {
        auto task = systemFileDialogs().openFiles(window_, QStringLiteral("이미지 선택"),
                                                  {{QStringLiteral("이미지"), {QStringLiteral("png")}}}, false);
        // The QPointer turns null once the dialog is deleted, which is how the end of the test
        // sees that it has gone.
        QPointer<QFileDialog> dialog = shownDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("이미지 선택"));
        // The plain suffix "png" given above has become the pattern "*.png" behind the filter's
        // name.
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("이미지 (*.png)")});
        type(dialog, folder_.filePath(QStringLiteral("사진.png")));
        QVERIFY(answered(task));
        QCOMPARE(testing::await(std::move(task)), QStringList{folder_.filePath(QStringLiteral("사진.png"))});
        QTRY_VERIFY(!dialog); // closed and gone
    }

    void saveGivesThePathWithItsSuffix()
    {
        auto task = systemFileDialogs().saveFile(window_, QStringLiteral("저장"), QStringLiteral("지도.html"),
                                                 {QStringLiteral("HTML 파일"), {QStringLiteral("html")}});
        QPointer<QFileDialog> dialog = shownDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Typed without a suffix on purpose: "새 지도" has to come back as "새 지도.html", taken from
        // the filter.
        type(dialog, folder_.filePath(QStringLiteral("새 지도")));
        QVERIFY(answered(task));
        QCOMPARE(testing::await(std::move(task)), std::optional<QString>(folder_.filePath(QStringLiteral("새 지도.html"))));
        QTRY_VERIFY(!dialog);
    }

    void cancelGivesNothing()
    {
        auto open = systemFileDialogs().openFiles(window_, QStringLiteral("열기"), {}, true);
        QPointer<QFileDialog> dialog = shownDialog();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(answered(open));
        // Cancelling gives an empty list when opening files, but an empty optional when saving or
        // picking a folder.
        QCOMPARE(testing::await(std::move(open)), QStringList());
        // The first dialog has to be gone before the next call, or shownDialog could find it again
        // instead of the new one.
        QTRY_VERIFY(!dialog);

        auto save = systemFileDialogs().saveFile(window_, QStringLiteral("저장"), QStringLiteral("a.html"),
                                                 {QStringLiteral("HTML 파일"), {QStringLiteral("html")}});
        dialog = shownDialog();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(answered(save));
        QCOMPARE(testing::await(std::move(save)), std::optional<QString>());
    }

    void aDialogGoneWithItsWindowGivesNothing()
    {
        auto folder = systemFileDialogs().pickFolder(window_, QStringLiteral("폴더"));
        QVERIFY(shownDialog());
        delete window_; // the dialog goes with it, unanswered
        // Keeps cleanup from deleting the same window a second time.
        window_ = nullptr;
        // Nobody pressed anything, yet the task must still finish; otherwise a caller would wait
        // forever once its window is closed.
        QVERIFY(answered(folder));
        QCOMPARE(testing::await(std::move(folder)), std::optional<QString>());
    }

private:
    // Waits until the task has its result without taking it, so the caller can still move the task
    // into await and compare the value.
    template <typename T>
    static bool answered(const QCoro::Task<T>& task)
    {
        return testing::waitFor([&] { return task.isReady(); });
    }
    // The dialog is looked up among the window's children, so it is found only if it was opened
    // with that window as its parent. It may take a few turns of the event loop to appear. Null
    // means none was found, and callers check for it.
    QFileDialog* shownDialog()
    {
        QFileDialog* found = nullptr;
        testing::waitFor([&] {
            found = window_->findChild<QFileDialog*>();
            return found && found->isVisible();
        });
        return found;
    }
    // The name typed in the dialog's file field, then Enter.
    static void type(QFileDialog* dialog, const QString& path)
    {
        // This is the object name inside the dialog Qt draws itself. A native dialog has no such
        // child, so the lookup depends on the attribute set in main.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(field);
        field->setFocus();
        field->setText(path);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Shared by all tests of the run and removed together with the test object.
    QTemporaryDir folder_;
    QWidget* window_ = nullptr;
};

// Written out instead of using QTEST_MAIN, so that the attribute is set before the application
// object is made and before any dialog is opened.
int main(int argc, char** argv)
{
    // The dialog Qt draws itself on every platform, not the desktop's own.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    FileDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_dialogs_test.moc"
