#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Links that come from text (a source link in a chat answer, a release page in
// the update feed) before they are handed to the system.
namespace vantorel::platform {

// The address a link text stands for, or nothing. A fully percent-encoded
// text is decoded first (the text as it is when that fails or does not parse);
// a text without a scheme, such as "example.com/a", becomes "https://" + text.
std::optional<QUrl> parseLinkText(const QString& text);

// The text with its percent escapes decoded, or nothing when a "%" starts no
// escape or the escapes do not spell UTF-8 (QUrl's decoding never fails).
std::optional<QString> percentDecoded(const QString& text);

// Whether an address from text may be opened: http, https and mailto only, so
// that text cannot make the system run a file or another program's handler.
bool isOpenableTextLink(const QUrl& url);

} // namespace vantorel::platform
