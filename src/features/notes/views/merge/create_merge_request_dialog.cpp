/*
 * Shows a modal form with a title and a description and hands the input back through a coroutine.
 * The save button stores both texts in result_ and then accepts; the other ways out leave result_
 * empty, which is how ask tells an answer from a cancel. ask creates the dialog, waits for it to
 * finish, copies the answer and disposes of the dialog.
 */
#include "features/notes/views/merge/create_merge_request_dialog.h"

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QCoroSignal>
#include <QFrame>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace {
constexpr int panelWidth = 500;
constexpr int panelRadius = 16;
constexpr int lineHeight = 20;
} // namespace

CreateMergeRequestDialog::CreateMergeRequestDialog(QWidget* parent) : AppDialog(parent, QStringLiteral("Merge 요청 생성"))
{
    setObjectName(QStringLiteral("createMergeRequestDialog"));
    setCornerRadius(panelRadius);
    setCardColor(common::palette::notesDarkPanel);
    card()->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"
                                         "QLineEdit, QPlainTextEdit { color: white; background: %1; border: none;"
                                         " border-radius: 6px; padding: 6px; }")
                              .arg(common::themecolors::grey800.name()));
    setCardMinimumSize({panelWidth, 0});
    // The same width as the minimum pins the card at 500, while the height stays free to follow
    // the content.
    setCardMaximumSize({panelWidth, 16777215});

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    title_ = new QLineEdit(body);
    title_->setObjectName(QStringLiteral("mergeRequestTitle"));
    title_->setPlaceholderText(QStringLiteral("제목을 입력하세요"));
    column->addWidget(title_);
    description_ = new QPlainTextEdit(body);
    description_->setObjectName(QStringLiteral("mergeRequestDescription"));
    description_->setPlaceholderText(QStringLiteral("설명을 입력하세요"));
    // One to three lines, scrolling beyond.
    description_->setMinimumHeight(lineHeight + 16);
    // Between 20 + 16 = 36 and 3 * 20 + 16 = 76 pixels high.
    description_->setMaximumHeight(3 * lineHeight + 16);
    column->addWidget(description_);
    setBody(body);

    addButton(QStringLiteral("취소"), QStringLiteral("mergeRequestCancel"), Reject);
    QPushButton* save = addButton(QStringLiteral("저장"), QStringLiteral("mergeRequestSave"), Default);
    connect(save, &QPushButton::clicked, this, [this] {
        // Must be stored before accept(), since finishing the dialog is what lets ask go on to
        // read it.
        result_ = QVariantMap{{QStringLiteral("title"), title_->text()},
                              {QStringLiteral("description"), description_->toPlainText()}};
        accept();
    });
}

QCoro::Task<std::optional<QVariantMap>> CreateMergeRequestDialog::ask(QWidget* parent)
{
    auto* dialog = new CreateMergeRequestDialog(parent);
    // The dialog has to outlive its closing so that the answer can still be read from it;
    // deleteLater below takes over the cleanup.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<CreateMergeRequestDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    // The parent may have destroyed the dialog during the wait, and then there is no answer to
    // read.
    if (!guard)
        co_return std::nullopt;
    const std::optional<QVariantMap> answer = dialog->result();
    dialog->deleteLater();
    co_return answer;
}

} // namespace vantorel::notes
