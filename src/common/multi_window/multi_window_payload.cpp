/*
 * Reads a secondary window's launch arguments. The marker and the window id are strict, and a
 * mistake there gives no payload at all. The JSON after them is lenient: whatever can't be read
 * falls back to the defaults.
 */
#include "common/multi_window/multi_window_payload.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <array>

namespace vantorel {

namespace {
const QString multiWindowArgument = QStringLiteral("multi_window");
// A new kind must be added here too, or parseEntry takes its name for tasks.
constexpr std::array allEntries{MultiWindowEntry::tasks};
} // namespace

std::optional<MultiWindowPayload> MultiWindowPayload::tryParse(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.first() != multiWindowArgument)
        return std::nullopt;
    bool isInteger = false;
    // Spaces around the number are accepted, so " 7 " gives 7.
    const int windowId = arguments.at(1).trimmed().toInt(&isInteger);
    if (!isInteger)
        return std::nullopt;

    const QJsonObject map =
        arguments.size() >= 3 && !arguments.at(2).isEmpty() ? decodePayload(arguments.at(2)) : QJsonObject();

    // The main window only ever writes text here; anything else counts as absent.
    const QJsonValue entry = map.value(QStringLiteral("entry"));
    const QJsonValue projectId = map.value(QStringLiteral("projectId"));

    MultiWindowPayload payload;
    payload.windowId = windowId;
    payload.entry = parseEntry(entry.isString() ? std::optional(entry.toString()) : std::nullopt);
    // An empty string still counts as a given id; only a missing or non-text value leaves it
    // unset.
    if (projectId.isString())
        payload.projectId = projectId.toString();
    return payload;
}

QJsonObject MultiWindowPayload::decodePayload(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

MultiWindowEntry MultiWindowPayload::parseEntry(const std::optional<QString>& name)
{
    if (name) {
        // Only the input is lowered, so "TASKS" matches as long as multiWindowEntryName returns
        // lower-case names.
        const QString lower = name->toLower();
        for (const MultiWindowEntry entry : allEntries) {
            if (multiWindowEntryName(entry) == lower)
                return entry;
        }
    }
    return MultiWindowEntry::tasks;
}

} // namespace vantorel
