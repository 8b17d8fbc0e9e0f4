// The one dialog frame and the snack bars, on a window that hosts snack bars:
// Esc and Enter, the dimmed backdrop of modal dialogs, the snack-bar colours
// and their place above a bottom bar.

#include "common/services/snack_bar_host.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/window_compositing.h"
#include "support/widgets/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel::common;
using namespace vantorel;

namespace {

// A window with a snack bar and a bottom bar that can be shown or hidden.
class HostWindow : public QWidget, public SnackBarHost {
public:
    HostWindow() : bar(new QWidget(this)), snackBar(new SnackBar(this))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch();
        bar->setFixedHeight(60);
        column->addWidget(bar);
        resize(800, 600);
    }
    void showSnackBar(const QString& message, std::chrono::milliseconds duration) override
    {
        snackBar->showMessage(message, duration);
    }
    void showSnackBar(const QString& message, std::chrono::milliseconds duration, SnackBarColor color) override
    {
        snackBar->showMessage(message, duration, color);
    }
    QWidget* backdrop() const
    {
        auto* b = findChild<QWidget*>(QStringLiteral("dialogBackdrop"));
        return b && b->isVisible() ? b : nullptr;
    }
    QWidget* bar;
    SnackBar* snackBar;
};

} // namespace

class AppDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HostWindow> window;

    // A modal dialog over the window with a field, "cancel" and a default "Yes".
    AppDialog* openDialog(QPushButton** yes = nullptr)
    {
        auto* dialog = new AppDialog(window.get(), QStringLiteral("로그아웃 하시겠습니까?"));
        dialog->setObjectName(QStringLiteral("confirm"));
        dialog->setBody(new QLineEdit());
        dialog->addButton(QStringLiteral("cancel"), QStringLiteral("cancel"), AppDialog::Reject);
        QPushButton* button = dialog->addButton(QStringLiteral("Yes"), QStringLiteral("yes"), AppDialog::Default);
        if (yes)
            *yes = button;
        dialog->open();
        return dialog;
    }

private slots:
    void init()
    {
        window = std::make_unique<HostWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void escRejectsAndEnterPressesTheDefault_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("yesPressed");
        QTest::addColumn<int>("result"); // -1: still open
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false << int(QDialog::Rejected);
        QTest::newRow("Return") << int(Qt::Key_Return) << true << -1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true << -1;
    }
    void escRejectsAndEnterPressesTheDefault()
    {
        QFETCH(int, key);
        QFETCH(bool, yesPressed);
        QFETCH(int, result);
        QPushButton* yes = nullptr;
        AppDialog* dialog = openDialog(&yes);
        QPointer<AppDialog> open(dialog);
        QSignalSpy pressed(yes, &QPushButton::clicked);
        QSignalSpy finished(dialog, &QDialog::finished);
        // The keys reach the dialog from inside its body's field.
        auto* field = dialog->findChild<QLineEdit*>();
        QVERIFY(field);
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(pressed.size(), yesPressed ? 1 : 0);
        if (result < 0) {
            QVERIFY(dialog->isVisible()); // a Default button only reports the press
            dialog->close();
        } else {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toInt(), result);
        }
        QVERIFY(testing::waitFor([&] { return open.isNull(); })); // deleted when closed
    }

    void modalDialogsDimTheWindowUntilTheyClose()
    {
        QVERIFY(!window->backdrop());
        AppDialog* dialog = openDialog();
        QPointer<AppDialog> open(dialog);
        QWidget* backdrop = window->backdrop();
        QVERIFY(backdrop);
        QCOMPARE(backdrop->geometry(), window->rect());
        // It follows the window's size while the dialog is open.
        window->resize(700, 650);
        QVERIFY(testing::waitFor([&] { return backdrop->geometry() == window->rect(); }));
        // A snack bar raised meanwhile shows above the dim.
        showSnackBar(window.get(), QStringLiteral("오류가 발생했습니다: x"), SnackBarColor::red);
        const QList<QWidget*> order = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(order.indexOf(window->snackBar) > order.indexOf(backdrop));
        testing::click(testing::findChild<QPushButton>(dialog, QStringLiteral("cancel")));
        QVERIFY(testing::waitFor([&] { return open.isNull(); }));
        QVERIFY(!window->backdrop());

        // A dialog shown without modality leaves the window as it is.
        auto* plain = new AppDialog(window.get(), QStringLiteral("Logout Error"));
        plain->setText(QStringLiteral("Could not log out: x"));
        plain->show();
        QVERIFY(!window->backdrop());
        plain->close();
    }

    void theDialogIsCentredOverItsWindowWithTheGivenCard()
    {
        auto* dialog = new AppDialog(window.get());
        dialog->setCardMaximumSize(QSize(600, 600));
        dialog->resizeCard(QSize(900, 900));
        dialog->open();
        QVERIFY(dialog->card()->width() <= 600 && dialog->card()->height() <= 600);
        const QPoint cardCentre = dialog->card()->mapToGlobal(dialog->card()->rect().center());
        const QPoint windowCentre = window->mapToGlobal(window->rect().center());
        QVERIFY2((cardCentre - windowCentre).manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                     .arg(cardCentre.x()).arg(cardCentre.y()).arg(windowCentre.x()).arg(windowCentre.y())));
        QVERIFY(!dialog->titleLabel()->isVisibleTo(dialog)); // no title given, no title line
        dialog->close();
    }

    // The colour and radius given before the dialog is shown paint its card,
    // also under a body whose widgets carry style sheets of their own.
    void theCardHasTheGivenColour()
    {
        auto* dialog = new AppDialog(window.get());
        dialog->setCornerRadius(8);
        dialog->setCardColor(Qt::white);
        auto* body = new QLabel(QStringLiteral("본문"));
        body->setStyleSheet(QStringLiteral("color: red;"));
        dialog->setBody(body);
        dialog->open();
        const QImage card = dialog->card()->grab().toImage();
        QCOMPARE(QColor(card.pixel(card.width() / 2, 4)), QColor(Qt::white));
        dialog->setCardColor(QColor(0x42, 0x42, 0x42));
        const QImage again = dialog->card()->grab().toImage();
        QCOMPARE(QColor(again.pixel(again.width() / 2, 4)), QColor(0x42, 0x42, 0x42));
        dialog->close();
    }

    // See-through where windows are composited; elsewhere the window is the
    // card: opaque in the card's colour, corners cut away, no shadow. Both the
    // same size of card, centred alike.
    void theFrameIsOpaqueWhereWindowsAreNotComposited_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("composited") << true;
        QTest::newRow("not composited") << false;
    }
    void theFrameIsOpaqueWhereWindowsAreNotComposited()
    {
        QFETCH(bool, composited);
        setWindowsCompositeOverride(composited);
        auto* dialog = new AppDialog(window.get(), QStringLiteral("폴더 삭제"));
        setWindowsCompositeOverride(std::nullopt);
        dialog->setCornerRadius(12);
        dialog->setCardColor(Qt::white);
        dialog->resizeCard(QSize(300, 200));
        dialog->open();
        QCOMPARE(dialog->testAttribute(Qt::WA_TranslucentBackground), composited);
        QCOMPARE(dialog->card()->graphicsEffect() != nullptr, composited);
        QCOMPARE(dialog->card()->size(), QSize(300, 200));
        if (composited) {
            QVERIFY(dialog->mask().isEmpty());
        } else {
            QCOMPARE(dialog->size(), QSize(300, 200));
            const QRegion shape = dialog->mask();
            QVERIFY(!shape.contains(QPoint(0, 0)) && !shape.contains(QPoint(299, 199)));
            QVERIFY(shape.contains(QPoint(12, 0)) && shape.contains(QPoint(0, 12)) && shape.contains(QPoint(150, 100)));
            // The window's own pixels, corners included, are the card's colour: nothing is left see-through.
            const QImage painted = dialog->grab().toImage();
            QCOMPARE(QColor(painted.pixel(1, 1)), QColor(Qt::white));
            QCOMPARE(qAlpha(painted.pixel(1, 1)), 255);
        }
        const QPoint cardCentre = dialog->card()->mapToGlobal(dialog->card()->rect().center());
        QVERIFY((cardCentre - window->mapToGlobal(window->rect().center())).manhattanLength() <= 4);
        dialog->close();
    }

    void snackBarsHaveTheirColours_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<QColor>("background");
        QTest::newRow("standard") << int(SnackBarColor::standard) << QColor(0x32, 0x32, 0x32);
        QTest::newRow("green") << int(SnackBarColor::green) << QColor(0x4C, 0xAF, 0x50);
        QTest::newRow("orange") << int(SnackBarColor::orange) << QColor(0xFF, 0x98, 0x00);
        QTest::newRow("blue") << int(SnackBarColor::blue) << QColor(0x21, 0x96, 0xF3);
        QTest::newRow("red") << int(SnackBarColor::red) << QColor(0xF4, 0x43, 0x36);
    }
    void snackBarsHaveTheirColours()
    {
        QFETCH(int, color);
        QFETCH(QColor, background);
        showSnackBar(window.get(), QStringLiteral("메시지"), SnackBarColor(color));
        QCOMPARE(window->snackBar->message(), QStringLiteral("메시지"));
        QCOMPARE(int(window->snackBar->color()), color);
        const QImage painted = window->snackBar->grab().toImage();
        QCOMPARE(QColor(painted.pixel(painted.width() - 6, painted.height() / 2)), background);
    }

    void aSnackBarCarriesOneAction()
    {
        int pressed = 0;
        window->snackBar->showMessage(QStringLiteral("실패했습니다"), std::chrono::seconds(4), SnackBarColor::red,
                                      SnackBarAction{QStringLiteral("다시 시도"), [&pressed] { ++pressed; }});
        auto* button = window->snackBar->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("다시 시도"));
        button->click();
        QCOMPARE(pressed, 1);
        QCOMPARE(window->snackBar->message(), QString()); // the press hides the bar
        showSnackBar(window.get(), QStringLiteral("저장했습니다"));
        QVERIFY(!button->isVisible());
    }

    void snackBarsStayAboveAMarkedBottomBar()
    {
        showSnackBar(window.get(), QStringLiteral("저장했습니다"));
        const int unmarkedBottom = window->snackBar->geometry().bottom();
        QVERIFY(unmarkedBottom > window->bar->y()); // the bar is not marked: it may be covered
        keepSnackBarsAbove(window->bar);
        showSnackBar(window.get(), QStringLiteral("저장했습니다"));
        QVERIFY(window->snackBar->geometry().bottom() < window->bar->y());
        // The bar goes (a wide window): the snack bar moves down after the resize.
        window->bar->hide();
        window->resize(820, 600);
        QVERIFY(testing::waitFor([&] { return window->snackBar->geometry().bottom() == unmarkedBottom; }));
    }
};

QTEST_MAIN(AppDialogTest)
#include "app_dialog_test.moc"
