/*
 * Runs the rename and delete confirmations for chat rooms, each around a callback that returns a
 * task. Both follow one pattern: a busy flag and a disabled button block a second run, a detached
 * coroutine awaits the callback, and the dialog then accepts on success or becomes usable again
 * after a failure. Failures are logged, not passed on. The dialog may be gone before the callback
 * ends, so the coroutine reaches it through a QPointer.
 */
#include "features/command/views/command_screen/sidebar_room_dialogs.h"

#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/command/view_models/command_rooms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace vantorel::command {

namespace {

// The dark frame of the room dialogs: white title and text.
void darken(common::AppDialog* dialog)
{
    dialog->setCardColor(common::palette::darkBackground);
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600;"));
}

// The disabled colour has to be spelled out, because a colour set by style sheet would otherwise
// stay the same when the button is inactive.
void styleButton(QPushButton* button, const QColor& color)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; font-size: 14px; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(color.name(), common::palette::darkMutedText.name()));
}

} // namespace

RenameRoomDialog::RenameRoomDialog(QWidget* parent, std::function<QCoro::Task<>(QString)> save)
    : common::AppDialog(parent, QStringLiteral("대화창 이름 변경")), run_(std::move(save))
{
    setObjectName(QStringLiteral("renameRoomDialog"));
    darken(this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("renameRoomField"));
    field_->setPlaceholderText(QStringLiteral("새 이름을 입력하세요"));
    field_->setMinimumWidth(280);
    field_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: %1; border: none; border-bottom: 1px solid %2;"
                                         " padding: 6px 2px; font-size: 14px; }")
                              .arg(common::palette::darkSurface.name(), common::palette::darkMutedText.name()));
    setBody(field_);
    QPushButton* cancel = addButton(QStringLiteral("취소"), QStringLiteral("renameRoomCancel"), Reject);
    save_ = addButton(QStringLiteral("저장"), QStringLiteral("renameRoomSave"), Default);
    styleButton(cancel, common::palette::darkMutedText);
    styleButton(save_, common::themecolors::lightBlue);
    // A title that is blank once trimmed is never saved.
    save_->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The busy flag is part of the test because the field stays editable during a save;
        // without it, typing would enable the button again.
        save_->setEnabled(!saving_ && CommandRooms::isValidTitle(text));
    });
    connect(field_, &QLineEdit::returnPressed, this, &RenameRoomDialog::onSave);
    connect(save_, &QPushButton::clicked, this, &RenameRoomDialog::onSave);
}

// Takes the title exactly as typed: blanks at its ends are ignored when judging validity but are
// handed to the callback. Later edits in the field do not affect a save already under way.
void RenameRoomDialog::onSave()
{
    const QString title = field_->text();
    // Return in the field comes here without passing through the button, so its disabled state is
    // no protection and both conditions are tested again.
    if (saving_ || !CommandRooms::isValidTitle(title))
        return;
    saving_ = true;
    save_->setEnabled(false);
    QPointer<RenameRoomDialog> self(this);
    async::runDetached(
        [self, run = run_, title]() -> QCoro::Task<> {
            bool saved = false;
            try {
                co_await run(title);
                saved = true;
            } catch (...) {
                // Catching everything lets the code below run after a failure as well, so the busy
                // flag is always cleared while the dialog exists.
                vlog::warn("Chat room title could not be written: ", errorText(std::current_exception()));
            }
            // The dialog can be destroyed during the await; the callback has then done its work
            // and there is nothing left to update.
            if (!self)
                co_return;
            self->saving_ = false;
            if (saved) {
                self->accept();
                co_return;
            }
            // The field may have been edited meanwhile, so the button follows the present text: if
            // it was cleared during a failed save, the button stays disabled.
            self->save_->setEnabled(CommandRooms::isValidTitle(self->field_->text()));
        },
        "renaming a chat room");
}

DeleteRoomDialog::DeleteRoomDialog(QWidget* parent, const QString& text, std::function<QCoro::Task<>()> remove)
    : common::AppDialog(parent, QStringLiteral("대화 삭제")), run_(std::move(remove))
{
    setObjectName(QStringLiteral("deleteRoomDialog"));
    darken(this);
    QLabel* label = setText(text);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    QPushButton* cancel = addButton(QStringLiteral("취소"), QStringLiteral("deleteRoomCancel"), Reject);
    // Tests run_ and not the parameter, which was moved from above. Without a callback the button
    // gets the Accept role and no click handler; with one, onDelete() calls accept() itself once
    // the task has succeeded.
    delete_ = addButton(QStringLiteral("삭제"), QStringLiteral("deleteRoomConfirm"), run_ ? Default : Accept);
    styleButton(cancel, common::palette::darkMutedText);
    styleButton(delete_, common::themecolors::red);
    if (run_)
        connect(delete_, &QPushButton::clicked, this, &DeleteRoomDialog::onDelete);
}

// Connected only when there is a callback, so run_ is never empty here. The copy in the coroutine
// outlives the dialog, as in the rename case.
void DeleteRoomDialog::onDelete()
{
    if (deleting_)
        return;
    deleting_ = true;
    delete_->setEnabled(false);
    QPointer<DeleteRoomDialog> self(this);
    async::runDetached(
        [self, run = run_]() -> QCoro::Task<> {
            bool deleted = false;
            try {
                co_await run();
                deleted = true;
            } catch (...) {
                vlog::warn("Chat room could not be deleted: ", errorText(std::current_exception()));
            }
            if (!self)
                co_return;
            self->deleting_ = false;
            if (deleted) {
                self->accept();
                co_return;
            }
            // Unlike a rename there is no input to check, so a failure simply makes the button
            // ready for another try.
            self->delete_->setEnabled(true);
        },
        "deleting a chat room");
}

} // namespace vantorel::command
