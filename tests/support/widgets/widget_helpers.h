#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <source_location>

// Driving widgets in tests the way a user does.
namespace vantorel::testing {

namespace detail {
void reportMissingChild(const QObject* root, const QString& objectName, const QMetaObject& type,
                        const std::source_location& where);
}

// The descendant of `root` of type T named `objectName`. When there is none the
// test fails at the caller's line with the names that do exist, and the result
// is null: follow with QVERIFY(child) so the test function stops there. Inside a
// QObject subclass (every test class) spell it testing::findChild, or the member
// QObject::findChild is found first.
template <typename T = QWidget>
T* findChild(const QObject* root, const QString& objectName,
             const std::source_location& where = std::source_location::current())
{
    T* found = root ? root->findChild<T*>(objectName) : nullptr;
    if (!found)
        detail::reportMissingChild(root, objectName, T::staticMetaObject, where);
    return found;
}

// Types `text` into `widget`: ASCII as key clicks ("\n" as Return), everything
// else (Hangul) as input-method commits, one per character, as a Korean input
// method delivers finished syllables. QTest::keyClicks aborts on such characters.
void typeText(QWidget* widget, const QString& text);

// Composes through an input method: each preedit text in turn (shown, not
// yet typed), then the commit, as a Korean input method sends "ㅎ", "하",
// "한" and then commits "한". With onEachPreedit, it is called after every
// preedit step so a test can look at the widget mid-composition.
void composeText(QWidget* widget, const QStringList& preedits, const QString& commit,
                 const std::function<void(const QString& preedit)>& onEachPreedit = {});

// The texts of the labels named `objectName` under `root` that are shown, in tree order.
QStringList visibleLabelTexts(const QWidget* root, const QString& objectName);

// A left click in the middle of `widget`.
void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);

// Runs the event loop until `predicate` holds or `timeoutMs` passed; tells which.
// Use as QVERIFY(waitFor(...)).
bool waitFor(const std::function<bool()>& predicate, int timeoutMs = 5000);

// What a window shows with every visible pop-up and dialog drawn where it
// stands, as a compositing desktop shows them.
QPixmap composedGrab(QWidget* window);

// The folder that screenshots for looking at by hand go to: the environment
// variable VANTOREL_SCREENSHOT_DIR, empty when it is not set.
QString screenshotFolder();

// Saves what `widget` shows (a window with its dialogs) as <name>.png in the
// screenshot folder; does nothing without one. For looking at screens by hand
// (under xvfb-run), never for comparing pictures.
void saveScreenshot(QWidget* widget, const QString& name);

// The size of a test window that screenshots are taken of: 1280 × 800, or
// VANTOREL_SHOT_SIZE ("600x600") to take them at another size.
QSize shotWindowSize();

// A PNG file of one colour, for fakes that serve pictures.
QByteArray pngBytes(QSize size);

} // namespace vantorel::testing
