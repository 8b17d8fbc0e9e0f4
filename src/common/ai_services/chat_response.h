#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// What the local chat backend streams back: the pages an answer used, its
// progress steps, and the items of the answer stream.
namespace vantorel::common::ai {

// One page. A missing or null member is an empty text.
struct UrlInfo {
    QString title;
    QString url;
    QString snippet;

    // Throws vantorel::Error for a value that is no object or a member that is no text.
    static UrlInfo fromJson(const QJsonValue& value);
    // {"title", "url", "snippet"}: the form messages store.
    OrderedJson toJson() const;
    bool operator==(const UrlInfo&) const = default;
};

// The pages of an answer: the ones it cites and the search hits looked at.
struct ChatResponse {
    QList<UrlInfo> referencedUrls;
    QList<UrlInfo> searchResultUrls;

    // From {"referenced_urls": […], "search_result_urls": […]}; a missing or
    // null list is empty. Throws vantorel::Error for any other shape.
    static ChatResponse fromJson(const QJsonValue& value);
    bool operator==(const ChatResponse&) const = default;
};

// One step of the backend's work ("web_search", "extract_content", …).
struct ProgressInfo {
    QString action;
    QString description;
    std::optional<QJsonObject> details;

    // Throws vantorel::Error for a value that is no object, a "step" that is
    // no integer (it is checked, not kept) or members of the wrong kind.
    static ProgressInfo fromJson(const QJsonValue& value);
    // One line about the details: the first two search queries and how many
    // more, or the number of pages to read; empty otherwise.
    QString detailsDisplay() const;
    bool operator==(const ProgressInfo&) const = default;
};

// One item of the answer stream: exactly one member is set.
struct StreamedResponseData {
    std::optional<QString> text;
    std::optional<ChatResponse> urlData;
    std::optional<QString> error;
    std::optional<ProgressInfo> progress;

    static StreamedResponseData ofText(QString text) { return {.text = std::move(text)}; }
    static StreamedResponseData ofUrls(ChatResponse urls) { return {.urlData = std::move(urls)}; }
    static StreamedResponseData ofError(QString message) { return {.error = std::move(message)}; }
    static StreamedResponseData ofProgress(ProgressInfo step) { return {.progress = std::move(step)}; }
    bool operator==(const StreamedResponseData&) const = default;
};

} // namespace vantorel::common::ai
