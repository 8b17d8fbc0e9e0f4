#pragma once

#include <QList>
#include <QString>

namespace vantorel::common::ai {

// One message of a prompt: what the system says, what the user asked, what the model answered.
struct ChatMessage {
    enum class Role { System, Human, Ai };

    Role role = Role::Human;
    QString text;

    static ChatMessage system(QString text) { return {Role::System, std::move(text)}; }
    static ChatMessage human(QString text) { return {Role::Human, std::move(text)}; }
    static ChatMessage ai(QString text) { return {Role::Ai, std::move(text)}; }

    bool operator==(const ChatMessage&) const = default;
};

using Prompt = QList<ChatMessage>;

// "[system: …, human: …]": a prompt as a console line shows it.
QString promptText(const Prompt& prompt);

} // namespace vantorel::common::ai
