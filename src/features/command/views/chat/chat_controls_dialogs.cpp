/*
 * Shows the chat controls' dialogs as coroutines that resume once the user has answered, and hands
 * short messages to the window's snack bar host. The context widget is held weakly, so a dialog
 * call made after it is destroyed ends at once without showing anything.
 */
#include "features/command/views/chat/chat_controls_dialogs.h"

#include "common/services/snack_bar_host.h"
#include "common/widgets/app_dialog.h"
#include "features/command/views/widgets/space_screen_dialog.h"

#include <QPushButton>

namespace vantorel::command {

ChatControlsDialogs::ChatControlsDialogs(state::ProviderContainer& container, QWidget* context)
    : container_(container), context_(context)
{
}

QCoro::Task<> ChatControlsDialogs::showRefusal(ChatRefusal refusal)
{
    if (!context_)
        co_return;
    const ChatRefusalText text = refusalText(refusal);
    auto* dialog = new common::AppDialog(context_, text.title);
    dialog->setObjectName(QStringLiteral("chatModeRefusal"));
    dialog->setText(text.text);
    dialog->addButton(QStringLiteral("OK"), QStringLiteral("chatModeRefusalOk"), common::AppDialog::Accept);
    co_await common::dialogAnswer(dialog);
}

QCoro::Task<std::optional<QStringList>> ChatControlsDialogs::chooseSpaces()
{
    // nullopt stands for no choice made, which a caller can tell apart from an empty list.
    if (!context_)
        co_return std::nullopt;
    auto* dialog = new SpaceScreenDialog(container_, context_);
    // Read when it closes, before the dialog deletes itself.
    auto chosen = std::make_shared<std::optional<QStringList>>();
    // The slot and the coroutine share ownership of the result, so it can still be returned after
    // the dialog is gone.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen] { *chosen = dialog->result(); });
    co_await common::dialogAnswer(dialog);
    co_return *chosen;
}

void ChatControlsDialogs::showSnackBar(const QString& message, int milliseconds)
{
    // Without a host for the context the message is dropped silently.
    if (common::SnackBarHost* host = common::findSnackBarHost(context_))
        host->showSnackBar(message, std::chrono::milliseconds(milliseconds));
}

} // namespace vantorel::command
