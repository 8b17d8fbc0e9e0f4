// The on/off switch: a click or Space flips it, setChecked() moves it
// silently, and it shows its state by the thumb's side and colour.

#include "common/theme/app_theme.h"
#include "common/widgets/toggle_switch.h"
#include "support/widgets/widget_helpers.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantorel;
using namespace vantorel::common;

class ToggleSwitchTest : public QObject {
    Q_OBJECT

    // The colour at the middle of the thumb's place on the left or the right.
    static QColor thumbSide(ToggleSwitch& s, bool right)
    {
        const QImage painted = s.grab().toImage();
        const int y = painted.height() / 2;
        return painted.pixelColor(right ? painted.width() - 10 : 10, y);
    }

private slots:
    void flipsByClickAndSpace()
    {
        ToggleSwitch s;
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QVERIFY(s.isCheckable() && !s.isChecked());
        QVERIFY(s.sizeHint().width() <= 48 && s.sizeHint().height() <= 24); // compact
        QSignalSpy clicked(&s, &QAbstractButton::clicked);
        testing::click(&s);
        QVERIFY(s.isChecked());
        s.setFocus();
        QTest::keyClick(&s, Qt::Key_Space);
        QVERIFY(!s.isChecked());
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(0).at(0).toBool(), true);
        QCOMPARE(clicked.at(1).at(0).toBool(), false);
        s.setChecked(true);
        QCOMPARE(clicked.size(), 2); // set from the state, not a click
        s.setEnabled(false);
        testing::click(&s);
        QVERIFY(s.isChecked());
    }

    void showsItsStateByTheThumb()
    {
        ToggleSwitch s;
        s.setActiveColor(themecolors::green);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QCOMPARE(thumbSide(s, false), themecolors::grey50); // off: a light thumb on the left
        s.setChecked(true);
        QVERIFY(testing::waitFor([&] { return thumbSide(s, true) == themecolors::green; }));
        QVERIFY(thumbSide(s, false) != themecolors::green);
    }
};

QTEST_MAIN(ToggleSwitchTest)
#include "toggle_switch_test.moc"
