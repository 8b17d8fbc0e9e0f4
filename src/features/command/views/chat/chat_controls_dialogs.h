#pragma once

#include "features/command/view_models/chat/chat_controls.h"

#include <QPointer>
#include <QWidget>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The controls' dialogs over a view's window: the refusal alert (AppDialog
// with "OK"), SpaceScreenDialog for choosing spaces, and the window's snack bar.
class ChatControlsDialogs : public ChatControlsUi {
public:
    ChatControlsDialogs(state::ProviderContainer& container, QWidget* context);

    QCoro::Task<> showRefusal(ChatRefusal refusal) override;
    QCoro::Task<std::optional<QStringList>> chooseSpaces() override;
    void showSnackBar(const QString& message, int milliseconds) override;

private:
    state::ProviderContainer& container_;
    QPointer<QWidget> context_;
};

} // namespace vantorel::command
