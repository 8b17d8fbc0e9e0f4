// The main window's first frame: 1280 by 720 where the screen has room,
// never more than the screen's free area nor less than 600 by 600, centred.

#include "app/window_setup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class WindowSetupTest : public QObject {
    Q_OBJECT
private slots:
    void opensAt1280By720CappedAndCentred()
    {
        QWidget window;
        vantorel::app::configureWindow(window);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize expected = QSize(1280, 720).boundedTo(area.size()).expandedTo(QSize(600, 600));
        QCOMPARE(window.size(), expected);
        QCOMPARE(window.minimumSize(), QSize(600, 600));
        QVERIFY(window.isVisible());
        const QPoint offset = window.geometry().center() - area.center();
        QVERIFY2(qAbs(offset.x()) <= 4 && qAbs(offset.y()) <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }
};

QTEST_MAIN(WindowSetupTest)
#include "window_setup_test.moc"
