#pragma once

#include <QString>

class QWidget;

namespace vantorel::command {

inline const QString invalidLinkMessage = QStringLiteral("유효하지 않은 링크입니다.");
// What result rows say for an address they cannot open.
inline const QString invalidUrlMessage = QStringLiteral("유효하지 않은 URL입니다");

// Opens an address taken from an answer, a result row or a source card:
// only http, https and mailto, through the link launcher. Anything else
// (a javascript: or file: address, text that is no address) opens nothing and
// shows `invalidMessage` in a red snack bar of the context's window.
// Whether it opened.
bool openChatLink(QWidget* context, const QString& url, const QString& invalidMessage = invalidLinkMessage);

// Whether openChatLink would hand the address to the launcher.
bool isOpenableChatLink(const QString& url);

} // namespace vantorel::command
