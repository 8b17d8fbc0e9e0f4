// The model picker: the labels in order, the current one selected, a choice by
// mouse or keyboard reported, one object name per look. With
// VANTOREL_SCREENSHOT_DIR set it saves both looks as screenshots.

#include "common/ai_services/llm_model_service.h"
#include "support/widgets/widget_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using vantorel::common::ai::LLMModelService;

// The first test reads state directly from dropdowns it owns, and the second only produces
// pictures and is skipped when no folder is set.
class ModelDropdownTest : public QObject {
    Q_OBJECT

private slots:
    void labelsAndChoice()
    {
        // The callback holds a reference to this list, so it is declared before the box and
        // outlives it.
        QStringList chosen;
        // The box is created without a parent here, so the test owns it. In screenshot() the
        // layouts take that role.
        std::unique_ptr<QComboBox> box(LLMModelService::createModelDropdown([&](const QString& l) { chosen << l; },
                                                                            QStringLiteral("Claude-4-sonnet"), {.isCommandScreen = true}));
        QCOMPARE(box->objectName(), QStringLiteral("modelDropdownCommand"));
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, LLMModelService::labels());
        QCOMPARE(box->currentText(), QStringLiteral("Claude-4-sonnet"));
        box->show();
        box->setFocus();
        // Down on a closed combo box moves to the next entry without opening the list. The single
        // entry in chosen also shows that selecting the starting label was not reported as a
        // choice.
        QTest::keyClick(box.get(), Qt::Key_Down);
        QCOMPARE(chosen, QStringList{QStringLiteral("Claude-3.5-haiku")});
        // In the command look the open list shows the current label white, the others grey.
        QCOMPARE(box->itemData(box->currentIndex(), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        // The key press moved the selection down by one, so entry 0 can't be the current one and
        // must have the other colour.
        QVERIFY(box->itemData(0, Qt::ForegroundRole).value<QColor>() != QColor(Qt::white));

        // A label that is not in the list falls back to "instant". The empty callback shows that a
        // dropdown can be built without a listener.
        std::unique_ptr<QComboBox> panel(LLMModelService::createModelDropdown({}, QStringLiteral("not a label"), {.isDarkTheme = true}));
        QCOMPARE(panel->objectName(), QStringLiteral("modelDropdownPanel"));
        QCOMPARE(panel->currentText(), QStringLiteral("instant"));
    }

    void screenshot()
    {
        const QString dir = vantorel::testing::screenshotFolder();
        if (dir.isEmpty())
            QSKIP("VANTOREL_SCREENSHOT_DIR not set");
        for (const QSize size : {QSize(600, 600), QSize(1280, 800)}) {
            QWidget window;
            window.resize(size);
            auto* layout = new QVBoxLayout(&window);
            // The strip and its contents start without a parent. Adding them to layouts hands them
            // to the window, which deletes them at the end of each pass.
            const auto row = [&](const QString& label, QComboBox* box, const QString& background) {
                auto* strip = new QWidget;
                strip->setStyleSheet(QStringLiteral("background: %1;").arg(background));
                auto* h = new QHBoxLayout(strip);
                auto* caption = new QLabel(label);
                caption->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
                h->addWidget(caption);
                h->addWidget(box);
                h->addStretch();
                layout->addWidget(strip);
            };
            row("command", LLMModelService::createModelDropdown({}, "instant", {.isCommandScreen = true}), "#212121");
            row("panel, light", LLMModelService::createModelDropdown({}, "Gemini-2.5-flash"), "#ffffff");
            row("panel, dark", LLMModelService::createModelDropdown({}, "Grok-4", {.isDarkTheme = true}), "#303030");
            layout->addStretch();
            window.show();
            // The popup opened below is placed relative to the box, so the window has to be on
            // screen first.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.grab().save(QStringLiteral("%1/model_dropdown_%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
            // The name is enough to pick the right box, since only the command look carries it.
            auto* command = window.findChild<QComboBox*>(QStringLiteral("modelDropdownCommand"));
            command->showPopup();
            QTest::qWait(200);
            // An open list lives in a top-level window of its own and would be missing from a grab
            // of the main window, so it is saved as a second picture.
            if (QWidget* popup = command->view()->window())
                popup->grab().save(QStringLiteral("%1/model_dropdown_open_%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
            // Closes the popup before the window and its boxes are destroyed at the end of the
            // loop body.
            command->hidePopup();
        }
    }
};

QTEST_MAIN(ModelDropdownTest)
#include "model_dropdown_test.moc"
