/*
 * Copies timed Google Calendar events into a user's own appointments and keeps those rows
 * matching. start() connects with the stored refresh token, imports events that have no row yet,
 * then installs the triggers and asks for a first pass. A pass lists the events again and inserts,
 * updates or deletes rows, except that a row with an edit still waiting for Google is sent out
 * instead of overwritten. The application becoming active, or the window being shown after a hide,
 * goes through the throttle to runPass(). Errors inside the import or a pass are logged and stop
 * there, so later triggers still work.
 */
#include "features/calendar/views/google_calendar_sync.h"

#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/service/google_event_steps.h"
#include "features/settings/service/google_calendar_service.h"
#include "features/users/models/user_profile_model.h"
#include "features/users/repositories/user_repository.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QWidget>

namespace vantorel::calendar {

namespace {

constexpr std::chrono::seconds throttleWindow{2};
const QColor importedColor(33, 150, 243);

using settings::GoogleCalendarService;
using settings::GoogleEvent;

// The values an event gives an appointment (both the import and a pass).
struct EventValues {
    QString title;
    QString location;
    QString details;
    QDateTime start;
    QDateTime end;

    // Callers test isTimed() first, because start and end are dereferenced here without a check.
    // Missing texts get their defaults here, so matches() compares exactly what applyTo() would
    // write.
    explicit EventValues(const GoogleEvent& event)
        : title(event.summary.value_or(QStringLiteral("No Title"))), location(event.location.value_or(QString())),
          details(event.description.value_or(QString())), start(event.start->toLocalTime()), end(event.end->toLocalTime())
    {
    }

    // Times as instants cut to whole seconds.
    bool matches(const AppointmentModel& row) const
    {
        // Times of 10:00:00.200 and 10:00:00.900 count as equal, and so do a row without a
        // location and an event with an empty one; such differences cause no write.
        return row.startTime.toSecsSinceEpoch() == start.toSecsSinceEpoch() &&
               row.endTime.toSecsSinceEpoch() == end.toSecsSinceEpoch() && row.title == title &&
               row.location.value_or(QString()) == location && row.detailContent.value_or(QString()) == details;
    }

    // Sets only what comes from the event; an existing row keeps its id, partners, colour and
    // creation time.
    void applyTo(AppointmentModel& row) const
    {
        row.title = title;
        row.location = location;
        row.detailContent = details;
        row.startTime = start;
        row.endTime = end;
    }
};

// The event id stored in the row is the key by which later passes find it; without it the next
// pass would insert the same event again.
AppointmentModel importedAppointment(const GoogleEvent& event, const QString& userId)
{
    AppointmentModel row;
    EventValues(event).applyTo(row);
    row.creatorId = userId;
    row.partnerId = {userId};
    row.color = importedColor;
    row.createdAt = QDateTime::currentDateTime();
    row.googleEventId = event.id;
    return row;
}

std::shared_ptr<GoogleCalendarService> serviceOf(const FlowContext& context)
{
    return context.container->read(settings::googleCalendarServiceProvider);
}

std::shared_ptr<AppointmentRepository> repositoryOf(const FlowContext& context)
{
    return context.container->read(appointmentRepo);
}

// Only adds rows: an event that already has one is skipped even when its values differ, and the
// pass that follows brings it up to date. An error ends the loop but does not reach start(), which
// therefore still installs the triggers.
QCoro::Task<> importEvents(FlowContext context, std::shared_ptr<GoogleCalendarService> service)
{
    try {
        vlog::info("Fetching Google Calendar events...");
        const settings::GoogleEventListing listing = co_await service->listEvents();
        vlog::info("Found ", int(listing.events.size()), " events");
        const std::shared_ptr<AppointmentRepository> repository = repositoryOf(context);
        for (const GoogleEvent& event : listing.events) {
            vlog::info("Processing event: ", event.id);
            if (!event.isTimed()) {
                vlog::info("Skipping event due to missing required fields");
                continue;
            }
            if (co_await repository->checkGoogleEventExists(event.id, context.userId))
                continue;
            co_await repository->insertAppointment(importedAppointment(event, context.userId));
        }
    } catch (const std::exception& e) {
        vlog::error("Error syncing Google Calendar events: ", e.what());
    }
}

// Renews the connection from the profile and imports; a failed profile read
// other than a missing row reaches the caller.
QCoro::Task<> initializeGoogleCalendar(FlowContext context)
{
    if (context.userId.isEmpty())
        co_return;
    const std::optional<QJsonObject> row = co_await context.container->read(users::userRepo)->findProfile(context.userId);
    if (!row) {
        vlog::info("No user profile found");
        co_return;
    }
    const users::UserProfileModel profile = users::UserProfileModel::fromJson(*row);
    vlog::info("Google Calendar enabled: ", profile.hasGoogleCalendarEnabled);
    // A disabled calendar or a missing token is a normal end, not a failure. start() still
    // installs the triggers, and each pass asks the service again whether it is connected.
    if (!profile.hasGoogleCalendarEnabled || !profile.googleRefreshToken || profile.googleRefreshToken->isEmpty())
        co_return;
    vlog::info("Attempting to initialize from stored credentials...");
    const std::shared_ptr<GoogleCalendarService> service = serviceOf(context);
    const bool initialized = co_await service->initializeFromStoredCredentials(*profile.googleRefreshToken);
    vlog::info("Initialized: ", initialized);
    vlog::info("Is Connected: ", service->isConnected());
    if (initialized && service->isConnected())
        co_await importEvents(context, service);
}

// An edit that did not reach Google goes there now; false when it still fails.
QCoro::Task<bool> pushEdit(const FlowContext& context, const AppointmentModel& row)
{
    try {
        co_await context.google.updateEvent(*row.googleEventId, row.title, row.startTime, row.endTime,
                                            row.detailContent.value_or(QString()), row.location.value_or(QString()));
        context.google.markPushed(*row.id);
        co_return true;
    } catch (const std::exception& e) {
        vlog::error("Google Calendar Event Update Error: ", e.what());
    }
    co_return false;
}

// One pass: Google's events into the user's own rows.
QCoro::Task<> syncWithGoogleCalendar(FlowContext context)
{
    const std::shared_ptr<GoogleCalendarService> service = serviceOf(context);
    if (context.userId.isEmpty() || !service->isConnected())
        co_return;
    try {
        const settings::GoogleEventListing listing = co_await service->listEvents();
        const std::shared_ptr<AppointmentRepository> repository = repositoryOf(context);
        const QList<AppointmentModel> rows = co_await repository->readAppointments();
        // Only the user's own rows: another user's import of a shared event is theirs.
        QHash<QString, AppointmentModel> own;
        // Rows lacking either id are left out here, which is what makes the later dereferences of
        // googleEventId and id valid.
        for (const AppointmentModel& row : rows)
            if (row.creatorId == context.userId && row.googleEventId && row.id)
                own.insert(*row.googleEventId, row);
        // A copy taken before the loop, so marking an edit as pushed during this pass does not
        // change which rows are treated as unpushed.
        const QSet<QString> unpushed = context.container->read(unpushedGoogleEditsProvider)->appointmentIds;

        QSet<QString> listed;
        for (const GoogleEvent& event : listing.events) {
            if (event.id.isEmpty())
                continue;
            // Recorded before the isTimed() test: an event that lost its times still exists at
            // Google, and leaving it out would get its row deleted below.
            listed.insert(event.id);
            if (!event.isTimed())
                continue;
            const auto found = own.constFind(event.id);
            if (found == own.constEnd()) {
                co_await repository->insertAppointment(importedAppointment(event, context.userId));
                vlog::info("[GoogleSync] Imported event ", event.id);
                continue;
            }
            // The local edit wins. The listing was read before the push and may still hold the
            // older values, so the row is not compared with it, whether the push succeeds or not.
            if (unpushed.contains(*found->id)) {
                if (co_await pushEdit(context, *found))
                    vlog::info("[GoogleSync] Pushed the earlier edit of ", *found->id);
                continue;
            }
            const EventValues values(event);
            if (values.matches(*found))
                continue;
            // Changes go into a copy because the old start time is still needed below for the
            // reminder.
            AppointmentModel changed = *found;
            values.applyTo(changed);
            changed.creatorId = context.userId;
            co_await repository->updateAppointment(changed);
            vlog::info("[GoogleSync] Updated appointment ", *changed.id, " from event ", event.id);
            // A start moved from 09:00 to 09:30 moves the reminder; a new title or a later end
            // alone leaves it as it is.
            if (changed.startTime.toSecsSinceEpoch() != found->startTime.toSecsSinceEpoch())
                moveReminder(context, changed, "[GoogleSync] Reminder moved for ", "[GoogleSync] Reminder move failed: ");
        }

        // Gone from Google: only rows whose time the listing covered.
        for (const AppointmentModel& row : std::as_const(own)) {
            if (listed.contains(*row.googleEventId))
                continue;
            // With a listing from 1 June 00:00 to 1 July 00:00, a row ending exactly at 1 June
            // 00:00 is kept, since its absence from the listing proves nothing. One from 31 May
            // 23:00 to 1 June 01:00 overlaps the range and is deleted.
            if (row.endTime <= listing.from || row.startTime >= listing.to)
                continue;
            cancelReminder(context, *row.id, "[GoogleSync] Reminder cancel failed: ");
            co_await repository->deleteAppointment(row);
            vlog::info("[GoogleSync] Deleted appointment ", *row.id, " of vanished event ", *row.googleEventId);
        }
        // Done once after all writes, so that readers of the stream get the rows as the whole pass
        // left them.
        context.container->invalidate(appointmentStreamProvider);
    } catch (const std::exception& e) {
        vlog::error("Error syncing with Google Calendar: ", e.what());
    }
}

} // namespace

// The screen is the QObject parent, so this object dies with it. The context is a function called
// anew for start() and for each pass, not a value fixed here.
GoogleCalendarSync::GoogleCalendarSync(QWidget* screen, ContextSource context)
    : QObject(screen), screen_(screen), context_(std::move(context)), throttle_(throttleWindow, [this] { runPass(); })
{
}

// The screen can be closed while the coroutine waits, so it holds a QPointer and its own context,
// and tests the pointer before touching members.
void GoogleCalendarSync::start()
{
    QPointer<GoogleCalendarSync> self(this);
    starting_ = true;
    async::runDetached(
        [self, context = context_()]() -> QCoro::Task<> {
            try {
                co_await initializeGoogleCalendar(context);
            } catch (const std::exception& e) {
                // No triggers then: the screen runs no pass while it lives.
                vlog::error("Error initializing Google Calendar: ", e.what());
                if (self)
                    self->starting_ = false;
                co_return;
            }
            if (!self)
                co_return;
            self->starting_ = false;
            // Installed only after the first import has ended; otherwise an activation could begin
            // a pass beside it, and both might insert the same event.
            self->installTriggers();
            self->trigger();
        },
        "Google Calendar start");
}

void GoogleCalendarSync::trigger() { throttle_.call(); }

void GoogleCalendarSync::installTriggers()
{
    // A second start() must not connect the signal again, or one activation would call trigger()
    // twice.
    if (triggersInstalled_)
        return;
    triggersInstalled_ = true;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            trigger();
    });
    screen_->installEventFilter(this);
    watchWindow();
}

// Moves the show and hide filter to the window the screen is in now; an unchanged window needs
// nothing.
void GoogleCalendarSync::watchWindow()
{
    QWidget* window = screen_->window();
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    // A screen that is its own window already carries the filter from installTriggers().
    if (window != screen_)
        window->installEventFilter(this);
}

// Only observes: the base class returns false, so the events go on to their targets. A show counts
// only after a hide, so a window's first appearance does not ask for a pass.
bool GoogleCalendarSync::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == screen_ && event->type() == QEvent::ParentChange)
        watchWindow();
    if (watched == window_) {
        if (event->type() == QEvent::Hide) {
            windowHidden_ = true;
        } else if (event->type() == QEvent::Show && windowHidden_) {
            windowHidden_ = false;
            trigger();
        }
    }
    return QObject::eventFilter(watched, event);
}

// The pass holds its context by value, so a later change of user does not alter a pass already
// created.
void GoogleCalendarSync::runPass()
{
    // A request while a pass runs makes one more pass after it, with the context of that moment.
    auto pass = [context = context_()]() { return syncWithGoogleCalendar(context); };
    auto flight = [this, pass]() { return passes_.run(pass); };
    async::runDetached(flight, "Google Calendar pass");
}

} // namespace vantorel::calendar
