#pragma once

#include "support/fakes/fake_service.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <optional>

// Google Calendar v3's events of the calendar "primary", in memory: list
// (window overlap, singleEvents/orderBy rules, small pages with
// nextPageToken and a nextSyncToken on the last), get, insert, patch (a
// merge) and delete (204, 410 the second time, 404 for an unknown id). Every
// call needs an access token the OAuth fake accepts (401 in Google's error
// shape otherwise); failures can be injected.
namespace vantorel::testing {

class FakeGoogleOAuth;

class FakeGoogleCalendar : public FakeService {
public:
    explicit FakeGoogleCalendar(const FakeGoogleOAuth& oauth, QObject* parent = nullptr);

    static inline const QString eventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");

    // Items per page of a listing.
    int pageSize = 2;

    // Stores an event as Google would (id, status, etag); its id.
    QString addEvent(QJsonObject event);
    // A timed event from `start` to `end`.
    QString addTimedEvent(const QString& summary, const QDateTime& start, const QDateTime& end);
    // The stored event; empty when there is none.
    QJsonObject event(const QString& id) const;
    // A change made in Google's own interface.
    void changeEvent(const QString& id, const QJsonObject& fields);
    void removeEvent(const QString& id);
    int liveEvents() const;

    // The next request of that method (any with "*"; for GET listings the
    // page of that index, from 0) is answered with the status in Google's error shape.
    void failNext(int status, QByteArray method = "*", int listPage = -1);
    int pendingFailures() const { return int(failures_.size()); }
    // Listing requests asking for a first page: one per pass of a client.
    int listings() const;

private:
    struct Failure {
        int status;
        QByteArray method;
        int listPage;
    };
    bool authorized(const RecordedRequest& request) const;
    std::optional<JsonReply> injected(const RecordedRequest& request, int listPage);
    JsonReply list(const RecordedRequest& request);
    JsonReply single(const RecordedRequest& request, const QString& id);
    QJsonObject stored(QJsonObject event);

    const FakeGoogleOAuth& oauth_;
    QList<QJsonObject> events_; // insertion order; deleted ones stay as "cancelled"
    QList<Failure> failures_;
    int counter_ = 0;
};

// Google's error shape: {"error": {"errors": [{"reason", "message"}], "code", "message"}}.
JsonReply googleError(int status, const QString& reason, const QString& message);

} // namespace vantorel::testing
