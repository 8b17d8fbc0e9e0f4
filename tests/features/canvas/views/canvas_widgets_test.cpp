// The new canvas dialog (what it hands over on Create, Enter, Cancel and Esc)
// and the loading view's dot and title maths.

#include "common/theme/app_theme.h"
#include "features/canvas/views/create_canvas_dialog.h"
#include "common/widgets/excalidraw_loading_widget.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>

using namespace vantorel;
using canvas::CreateCanvasDialog;
namespace dots = common::loadingdots;

namespace {

// For plain doubles, where only rounding error is expected.
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }
// Looser than near() because QColor stores its channels as 16-bit integers. One step of an 8-bit
// channel is about 0.0039, so 1e-3 still tells neighbouring colours apart. Alpha is not compared.
bool sameColor(const QColor& a, const QColor& b)
{
    return std::abs(a.redF() - b.redF()) < 1e-3 && std::abs(a.greenF() - b.greenF()) < 1e-3
           && std::abs(a.blueF() - b.blueF()) < 1e-3;
}

} // namespace

// One window stays open for the whole run as the parent of each dialog. As a QWidget member it
// needs a QApplication to exist before this class is constructed, which main() sees to.
class CanvasWidgetsTest : public QObject {
    Q_OBJECT

    QWidget window;

private slots:
    void initTestCase()
    {
        window.resize(600, 600);
        window.show();
    }

    // In both text columns "-" means "nothing" and differs from an empty string: an untouched
    // field keeps its default, while an emptied one still calls back with "".
    void dialogHandsOverTheTitle_data()
    {
        QTest::addColumn<QString>("action");   // how the dialog ends
        QTest::addColumn<QString>("typed");    // replaces the field's text unless "-"
        QTest::addColumn<QString>("expected"); // "-": no call
        QTest::newRow("create untouched") << "create" << "-" << "New Drawing";
        QTest::newRow("create empty") << "create" << "" << "";
        // The spaces at both ends must arrive unchanged, as the dialog doesn't trim.
        QTest::newRow("create Korean, untrimmed") << "create" << " 회의 메모 " << " 회의 메모 ";
        QTest::newRow("enter") << "enter" << "Plan" << "Plan";
        QTest::newRow("cancel") << "cancel" << "Plan" << "-";
        QTest::newRow("escape") << "escape" << "Plan" << "-";
    }
    void dialogHandsOverTheTitle()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        std::optional<QString> received;
        int calls = 0;
        auto* dialog = new CreateCanvasDialog(&window, [&](QString title) {
            received = title;
            ++calls;
        });
        // The dialog may delete itself on closing. The guarded pointer turns null then, so the
        // wait below can accept either a deleted or a hidden dialog without touching freed memory.
        QPointer<CreateCanvasDialog> alive(dialog);
        // open() returns at once, where exec() would block here until the dialog closed.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Create New Drawing"));
        QLineEdit* field = dialog->titleField();
        QCOMPARE(field->text(), QStringLiteral("New Drawing"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Drawing Title"));
        // Typing must wait until the field really has the focus, which may come after the window
        // is exposed.
        QVERIFY(testing::waitFor([&] { return field->hasFocus(); }));
        if (typed != QLatin1String("-")) {
            field->clear();
            testing::typeText(field, typed);
            QCOMPARE(dialog->currentTitle(), typed);
        }
        // The buttons are clicked by object name, but Enter and Esc go to the text field, as they
        // would while a user is typing.
        if (action == QLatin1String("create"))
            testing::findChild<QPushButton>(dialog, QStringLiteral("createCanvasCreate"))->click();
        else if (action == QLatin1String("cancel"))
            testing::findChild<QPushButton>(dialog, QStringLiteral("createCanvasCancel"))->click();
        else
            QTest::keyClick(field, action == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Escape);
        QVERIFY(testing::waitFor([&] { return !alive || !alive->isVisible(); }));
        if (expected == QLatin1String("-")) {
            QCOMPARE(calls, 0);
        } else {
            // Exactly one call: Enter must not hand the title over twice, once from the field and
            // once from a default button. It also ensures `received` holds a value before it is
            // dereferenced.
            QCOMPARE(calls, 1);
            QCOMPARE(*received, expected);
        }
    }

    void dotsAtTheFirstFrameAndHalfway()
    {
        const QColor lightBlue(0x90, 0xCA, 0xF9), blue(0x42, 0xA5, 0xF5), darkBlue(0x19, 0x76, 0xD2);
        // r = 0: dot 0 light blue at its smallest, dots 1 and 2 exactly blue and dark blue.
        QVERIFY(sameColor(dots::dotColor(0, 0), lightBlue));
        QVERIFY(near(dots::dotProperties(0, 0).scale, 0.6));
        QVERIFY(near(dots::dotProperties(0, 0).alpha, 0.6));
        QVERIFY(sameColor(dots::dotColor(0, 1), blue));
        QVERIFY(sameColor(dots::dotColor(0, 2), darkBlue));
        for (int i : {1, 2}) {
            // Size and opacity peak at position 1.5 and fall off linearly on both sides. Positions
            // 1 and 2 each lie 0.5 from the peak, a third of the way down: 1.4 - 0.8 / 3 for the
            // scale, 1.0 - 0.4 / 3 for the alpha.
            QVERIFY(near(dots::dotProperties(0, i).scale, 1.4 - 0.8 / 3));
            QVERIFY(near(dots::dotProperties(0, i).alpha, 1.0 - 0.4 / 3));
        }
        // r = 1.5: dot 0 at its largest, halfway between blue and dark blue.
        QVERIFY(near(dots::dotProperties(1.5, 0).scale, 1.4));
        QVERIFY(near(dots::dotProperties(1.5, 0).alpha, 1.0));
        const QColor halfway = dots::dotColor(1.5, 0);
        QVERIFY(sameColor(halfway, QColor::fromRgbF((blue.redF() + darkBlue.redF()) / 2, (blue.greenF() + darkBlue.greenF()) / 2,
                                                   (blue.blueF() + darkBlue.blueF()) / 2)));
        // The cycle wraps: position 2.x mixes dark blue back into light blue.
        QVERIFY(near(dots::cyclePosition(2.5, 2), 1.5));
        QVERIFY(sameColor(dots::dotColor(0.999999, 2), lightBlue));
    }

    void titleFadesBetweenItsBounds()
    {
        QVERIFY(near(dots::titleOpacity(0), 0.3));
        QVERIFY(near(dots::titleOpacity(1), 1.0));
        QVERIFY(near(dots::titleOpacity(2), 0.3));
        // The step adds up rounding errors, so the loop may not land exactly on 1 or 2; those
        // points are checked above. The lower bound allows for rounding, the upper one doesn't.
        for (double phase = 0; phase <= 2.0; phase += 0.05) {
            QVERIFY(dots::titleOpacity(phase) >= 0.3 - 1e-9);
            QVERIFY(dots::titleOpacity(phase) <= 1.0);
        }
        QVERIFY(near(dots::titleOpacity(0.25), dots::titleOpacity(1.75))); // out mirrors in
    }

    void loadingViewRunsWhileShown()
    {
        common::ExcalidrawLoadingWidget loading;
        loading.show();
        const double start = loading.rotation();
        // Waits for any change instead of a given angle, which would depend on timing.
        QVERIFY(testing::waitFor([&] { return loading.rotation() != start; }));
        QVERIFY(loading.titleOpacity() >= 0.3);
        QVERIFY(testing::findChild<QLabel>(&loading, QStringLiteral("excalidrawLoadingTitle")));
    }
};

// Written out instead of a QTEST macro so that the theme is applied after the application exists
// and before the test object creates its window.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    common::applyAppTheme(app); // the dialog as the application shows it
    CanvasWidgetsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "canvas_widgets_test.moc"
