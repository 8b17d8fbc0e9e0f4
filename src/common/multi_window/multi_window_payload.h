#pragma once

#include "common/multi_window/multi_window_entry.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

namespace vantorel {

// What a secondary window learns from its launch arguments:
//   multi_window <window id> [<payload JSON {"entry": "tasks", "projectId": "..."}>]
struct MultiWindowPayload {
    int windowId = 0;
    MultiWindowEntry entry = MultiWindowEntry::tasks;
    std::optional<QString> projectId;

    // Nothing unless the first argument is exactly "multi_window" and the second
    // an integer; a missing, empty or unreadable payload counts as {}. The
    // arguments are the program's, without the program name.
    static std::optional<MultiWindowPayload> tryParse(const QStringList& arguments);

    bool operator==(const MultiWindowPayload&) const = default;

private:
    static QJsonObject decodePayload(const QString& text);
    static MultiWindowEntry parseEntry(const std::optional<QString>& name);
};

} // namespace vantorel
