#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/models/llm_chat_model.h"
#include "core/state/subscription.h"

#include <QCoroTask>
#include <functional>

class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// "Chat History" (400 by 500, dark): the signed-in user's rooms as the room
// list (llmChatRoomProvider) holds them, which it follows but never loads:
// a progress circle while loading, "Error loading chat rooms:\n" and the
// error, "No chat rooms found.", or one row per room (title, creation date as
// yyyy-MM-dd in local time). A tapped row closes the dialog, then onSelect
// gets the room's id.
class ChatRoomListDialog : public common::AppDialog {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const QString& chatId)>;

    ChatRoomListDialog(state::ProviderContainer& container, OnSelect onSelect, QWidget* parent);

    static QCoro::Task<> show(state::ProviderContainer& container, OnSelect onSelect, QWidget* parent);

    enum class Face { loading, error, empty, rooms };
    Face face() const { return face_; }

private:
    void rebuild();
    QWidget* roomRow(const LlmChatModel& room);

    state::ProviderContainer& container_;
    OnSelect onSelect_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    Face face_ = Face::loading;
    state::Subscription subscription_;
};

} // namespace vantorel::command
