/*
 * Keeps calendar events as JSON objects in a list and serves them over two routes, one for the
 * collection and one for a single event. Both check the access token first, then let a queued
 * failure replace the normal answer, and only then read or change the list. Tests reach the same
 * list directly through addEvent, changeEvent and removeEvent, so what they do shows up in the
 * next request. Deleting marks an event as cancelled and leaves it in place, which is how a later
 * request can tell a deleted id from an unknown one.
 */
#include "support/fakes/fake_google_calendar.h"

#include "support/fakes/fake_google_oauth.h"

#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace vantorel::testing {

namespace {

// Full decoding turns %3A and %2B back into ':' and '+', which the times and offsets in timeMin
// and timeMax need. A missing parameter gives an empty string.
QString queryValue(const RecordedRequest& request, const QString& key)
{
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// An event's start or end as an instant: a dateTime, or a date's midnight in UTC.
std::optional<QDateTime> instant(const QJsonObject& when)
{
    // A dateTime takes precedence, and an unreadable one gives none even if a date is there too. A
    // missing start or end arrives as an empty object and also gives none.
    if (when.contains(QStringLiteral("dateTime"))) {
        const QDateTime at = QDateTime::fromString(when.value(QStringLiteral("dateTime")).toString(), Qt::ISODateWithMs);
        return at.isValid() ? std::optional(at) : std::nullopt;
    }
    const QDate day = QDate::fromString(when.value(QStringLiteral("date")).toString(), Qt::ISODate);
    return day.isValid() ? std::optional(day.startOfDay(Qt::UTC)) : std::nullopt;
}

// A patch merges objects and replaces everything else.
void merge(QJsonObject& into, const QJsonObject& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Patching start with a new dateTime alone keeps a stored start.timeZone. Arrays are
        // replaced whole, and a null is stored as null, not taken as a removal.
        if (it->isObject() && into.value(it.key()).isObject()) {
            // value() hands out a copy, so the merged object has to be inserted back to take
            // effect.
            QJsonObject inner = into.value(it.key()).toObject();
            merge(inner, it->toObject());
            into.insert(it.key(), inner);
        } else {
            into.insert(it.key(), *it);
        }
    }
}

bool isCancelled(const QJsonObject& event)
{
    return event.value(QStringLiteral("status")).toString() == QLatin1String("cancelled");
}

// A body that is not an object would be sent as {}, so the empty 204 answer must not go through
// here.
void write(QHttpServerResponder& responder, const JsonReply& reply)
{
    FakeService::writeAnswer(responder, reply.status, "application/json", QJsonDocument(reply.body.toObject()).toJson());
}

} // namespace

JsonReply googleError(int status, const QString& reason, const QString& message)
{
    const QJsonObject detail{{QStringLiteral("domain"), QStringLiteral("global")},
                             {QStringLiteral("reason"), reason},
                             {QStringLiteral("message"), message}};
    return JsonReply{QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("errors"), QJsonArray{detail}},
                                                                       {QStringLiteral("code"), status},
                                                                       {QStringLiteral("message"), message}}}},
                     status,
                     {}};
}

// Only a reference to the OAuth fake is kept, so it must outlive this object.
FakeGoogleCalendar::FakeGoogleCalendar(const FakeGoogleOAuth& oauth, QObject* parent) : FakeService(parent), oauth_(oauth)
{
    // Taking all methods here lets an unsupported one get a 405 in Google's shape. The token check
    // comes first, so an unauthorized request uses up no queued failure.
    handleRaw("*", eventsPath, [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        if (!authorized(request))
            return write(responder, googleError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials")));
        // list looks for a queued failure itself, because only it knows which page is being asked
        // for.
        if (request.method == "GET")
            return write(responder, list(request));
        if (request.method != "POST")
            return write(responder, googleError(405, QStringLiteral("badRequest"), QStringLiteral("Method not allowed")));
        // Page -1 stands for a request that is no listing, so a failure tied to a page index
        // cannot match it.
        if (const std::optional<JsonReply> failure = injected(request, -1))
            return write(responder, *failure);
        QJsonObject event = request.json().toObject();
        // One check covers both fields: a start or an end that is missing or unreadable gives this
        // same error.
        if (!instant(event.value(QStringLiteral("start")).toObject()) || !instant(event.value(QStringLiteral("end")).toObject()))
            return write(responder, googleError(400, QStringLiteral("required"), QStringLiteral("Missing end time.")));
        write(responder, JsonReply{stored(event), 200, {}});
    });
    handleRaw("*", eventsPath + QStringLiteral("/*"), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        // The extra 1 skips the slash, so a path ending in /events/evt00001 gives evt00001.
        const QString id = request.path.mid(eventsPath.size() + 1);
        if (!authorized(request))
            return write(responder, googleError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials")));
        if (const std::optional<JsonReply> failure = injected(request, -1))
            return write(responder, *failure);
        const JsonReply reply = single(request, id);
        if (reply.status == 204)
            return responder.write(QHttpServerResponder::StatusCode::NoContent);
        write(responder, reply);
    });
}

bool FakeGoogleCalendar::authorized(const RecordedRequest& request) const
{
    const QByteArray header = request.header("Authorization");
    // 7 is the length of "Bearer " with its space.
    return header.startsWith("Bearer ") && oauth_.acceptsAccessToken(header.mid(7));
}

// Takes the oldest queued failure that fits and removes it, so each one answers a single request.
// Those that do not fit stay queued for a later request.
std::optional<JsonReply> FakeGoogleCalendar::injected(const RecordedRequest& request, int listPage)
{
    for (qsizetype i = 0; i < failures_.size(); ++i) {
        const Failure& f = failures_[i];
        if ((f.method == "*" || f.method == request.method) && (f.listPage < 0 || f.listPage == listPage)) {
            // f refers into the list, so the status has to be copied before removeAt.
            const int status = f.status;
            failures_.removeAt(i);
            return status == 401 ? googleError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"))
                                 : googleError(status, QStringLiteral("backendError"), QStringLiteral("Backend Error"));
        }
    }
    return std::nullopt;
}

JsonReply FakeGoogleCalendar::list(const RecordedRequest& request)
{
    // The page token is simply the offset of the page's first event, and a missing one reads as 0.
    // With pageSize 2, token 4 is page 2 when matching a failure; the max avoids dividing by zero.
    const int offset = queryValue(request, QStringLiteral("pageToken")).toInt();
    if (const std::optional<JsonReply> failure = injected(request, offset / std::max(1, pageSize)))
        return *failure;
    const QDateTime from = QDateTime::fromString(queryValue(request, QStringLiteral("timeMin")), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(queryValue(request, QStringLiteral("timeMax")), Qt::ISODateWithMs);
    // A missing timeMin or timeMax is an invalid date and is refused here too, so a listing needs
    // both.
    if (!from.isValid() || !to.isValid() || to <= from)
        return googleError(400, QStringLiteral("timeRangeEmpty"), QStringLiteral("The specified time range is empty."));
    if (queryValue(request, QStringLiteral("orderBy")) == QLatin1String("startTime") &&
        queryValue(request, QStringLiteral("singleEvents")) != QLatin1String("true"))
        return googleError(400, QStringLiteral("invalid"), QStringLiteral("The requested ordering is not available."));
    // timeMin is compared with an event's end, timeMax with its start; both exclusive.
    QList<QJsonObject> matching;
    for (const QJsonObject& event : events_) {
        const std::optional<QDateTime> start = instant(event.value(QStringLiteral("start")).toObject());
        const std::optional<QDateTime> end = instant(event.value(QStringLiteral("end")).toObject());
        if (!isCancelled(event) && start && end && *end > from && *start < to)
            matching.append(event);
    }
    // The sort is applied whatever orderBy says, and events with equal starts keep their insertion
    // order. The starts can be dereferenced because the filter above let in only readable ones.
    std::stable_sort(matching.begin(), matching.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return *instant(a.value(QStringLiteral("start")).toObject()) < *instant(b.value(QStringLiteral("start")).toObject());
    });
    const int maxResults = queryValue(request, QStringLiteral("maxResults")).toInt();
    // With pageSize 2, maxResults 250 gives 2, maxResults 1 gives 1, and none gives 2. At least 1
    // keeps the next offset moving forward.
    const int size = std::max(1, maxResults > 0 ? std::min(maxResults, pageSize) : pageSize);
    QJsonArray items;
    // The matches are built anew for each page, so an event added or cancelled between two pages
    // shifts the ones after it. An offset beyond the end gives an empty page.
    for (int i = offset; i < std::min<int>(offset + size, matching.size()); ++i)
        items.append(matching[i]);
    QJsonObject page{{QStringLiteral("kind"), QStringLiteral("calendar#events")},
                     {QStringLiteral("timeZone"), QStringLiteral("UTC")},
                     {QStringLiteral("items"), items}};
    // Five matches at size 2 give the tokens 2 and 4, then a last page at offset 4, as 6 is not
    // below 5. Four matches end at offset 2, with no empty page after it.
    if (offset + size < matching.size())
        page.insert(QStringLiteral("nextPageToken"), QString::number(offset + size));
    else
        page.insert(QStringLiteral("nextSyncToken"), QStringLiteral("sync-%1").arg(counter_));
    return JsonReply{page, 200, {}};
}

JsonReply FakeGoogleCalendar::single(const RecordedRequest& request, const QString& id)
{
    const auto found = std::find_if(events_.begin(), events_.end(),
                                    [&](const QJsonObject& e) { return e.value(QStringLiteral("id")).toString() == id; });
    if (found == events_.end())
        return googleError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
    // GET comes before the cancelled check, so a deleted event can still be read, with its status,
    // while other methods get 410.
    if (request.method == "GET")
        return JsonReply{*found, 200, {}};
    if (isCancelled(*found))
        return googleError(410, QStringLiteral("deleted"), QStringLiteral("Resource has been deleted"));
    if (request.method == "DELETE") {
        found->insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        return JsonReply{QJsonValue(), 204, {}};
    }
    if (request.method == "PATCH") {
        merge(*found, request.json().toObject());
        // Set after the merge, so an etag sent in the patch cannot replace the new one.
        found->insert(QStringLiteral("etag"), QStringLiteral("\"%1\"").arg(++counter_));
        return JsonReply{*found, 200, {}};
    }
    return googleError(405, QStringLiteral("badRequest"), QStringLiteral("Method not allowed"));
}

// Completes an event and appends it; the fields set here overwrite the caller's. Patches also
// advance counter_, so ids are unique but can have gaps: an insert gives evt00001, a patch takes
// 2, and the next insert gives evt00003.
QJsonObject FakeGoogleCalendar::stored(QJsonObject event)
{
    ++counter_;
    event.insert(QStringLiteral("kind"), QStringLiteral("calendar#event"));
    event.insert(QStringLiteral("id"), QStringLiteral("evt%1").arg(counter_, 5, 10, QLatin1Char('0')));
    event.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
    event.insert(QStringLiteral("etag"), QStringLiteral("\"%1\"").arg(counter_));
    events_.append(event);
    return event;
}

QString FakeGoogleCalendar::addEvent(QJsonObject event) { return stored(std::move(event)).value(QStringLiteral("id")).toString(); }

QString FakeGoogleCalendar::addTimedEvent(const QString& summary, const QDateTime& start, const QDateTime& end)
{
    // Fixing the offset makes the ISO text carry it, as in 09:00:00+02:00. A local time would be
    // written without one and leave the instant open to the reader's zone.
    return addEvent(QJsonObject{
        {QStringLiteral("summary"), summary},
        {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate)}}},
        {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), end.toOffsetFromUtc(end.offsetFromUtc()).toString(Qt::ISODate)}}}});
}

QJsonObject FakeGoogleCalendar::event(const QString& id) const
{
    for (const QJsonObject& e : events_)
        if (e.value(QStringLiteral("id")).toString() == id)
            return e;
    return {};
}

// Goes straight to the list, past the token check and the queued failures. An unknown id changes
// nothing.
void FakeGoogleCalendar::changeEvent(const QString& id, const QJsonObject& fields)
{
    for (QJsonObject& e : events_)
        if (e.value(QStringLiteral("id")).toString() == id)
            merge(e, fields);
}

void FakeGoogleCalendar::removeEvent(const QString& id)
{
    // Leaves the event in the same state as a DELETE request: gone from listings, 410 on a patch
    // or a second delete.
    changeEvent(id, QJsonObject{{QStringLiteral("status"), QStringLiteral("cancelled")}});
}

int FakeGoogleCalendar::liveEvents() const
{
    return int(std::count_if(events_.begin(), events_.end(), [](const QJsonObject& e) { return !isCancelled(e); }));
}

void FakeGoogleCalendar::failNext(int status, QByteArray method, int listPage)
{
    failures_.append(Failure{status, std::move(method), listPage});
}

int FakeGoogleCalendar::listings() const
{
    int count = 0;
    // Follow-up pages carry a pageToken and are left out, so reading five events in three pages
    // counts as one.
    for (const RecordedRequest& r : requestsTo(eventsPath))
        if (r.method == "GET" && !r.query.hasQueryItem(QStringLiteral("pageToken")))
            ++count;
    return count;
}

} // namespace vantorel::testing
