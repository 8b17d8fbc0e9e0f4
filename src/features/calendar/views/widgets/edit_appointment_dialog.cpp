/*
 * Maps an existing entry onto the shared appointment form and back. The constructor turns the
 * entry into the form's setup and keeps its resource ids aside, because the base form knows only
 * one co-worker. A co-worker choice rebuilds that id list, and result() puts it into the entry the
 * form produces.
 */
#include "features/calendar/views/widgets/edit_appointment_dialog.h"

#include "features/calendar/views/widgets/appointment_dialog_parts.h"

#include <limits>

namespace vantorel::calendar {

namespace {

bool isPreset(std::chrono::seconds value)
{
    for (const NotificationPreset& preset : notificationPresets())
        if (preset.value == value)
            return true;
    return false;
}

// Keeps the first occurrence of an id and the order, so the owner stays in front: a, b, a becomes
// a, b.
QStringList withoutDuplicates(const QStringList& ids)
{
    QStringList unique;
    for (const QString& id : ids)
        if (!unique.contains(id))
            unique.append(id);
    return unique;
}

} // namespace

// The second resource id, when there is one, opens as the chosen co-worker. A missing stored lead
// time opens as zero seconds and does not count as custom.
EditAppointmentDialog::EditAppointmentDialog(QWidget* parent, const CalendarEntry& entry, const QList<QColor>& palette,
                                             SaveCallback onSave, QList<users::UserProfileModel> coworkers,
                                             std::optional<std::chrono::seconds> stored)
    : AppointmentFormDialog(parent,
                            Setup{QStringLiteral("일정 수정하기"), QStringLiteral("editAppointmentDialog"),
                                  QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral(" : "), entry.start,
                                  entry.end, entry.subject, entry.location, entry.notes,
                                  findClosestColor(entry.color, palette),
                                  entry.resourceIds.size() > 1 ? std::optional(entry.resourceIds[1]) : std::nullopt,
                                  stored.value_or(std::chrono::seconds(0)), stored && !isPreset(*stored), false},
                            palette, coworkers, std::move(onSave)),
      ownerId_(entry.resourceIds.value(0)), resourceIds_(withoutDuplicates(entry.resourceIds))
{
}

// Starting from infinity lets the first candidate replace the initial value. An empty palette
// gives an invalid QColor.
QColor EditAppointmentDialog::findClosestColor(const QColor& color, const QList<QColor>& palette)
{
    QColor best = palette.value(0);
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const QColor& candidate : palette) {
        const double distance = colorDistance(color, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

double EditAppointmentDialog::colorDistance(const QColor& a, const QColor& b)
{
    const double red = a.red() - b.red();
    const double green = a.green() - b.green();
    const double blue = a.blue() - b.blue();
    // The square root is left out, since only the order of distances matters: differences of 3, 4
    // and 0 give 25.
    return red * red + green * green + blue * blue;
}

void EditAppointmentDialog::coworkerChanged()
{
    // Any choice leaves the owner and the chosen co-worker.
    resourceIds_.clear();
    // Ids beyond the second survive only until a choice is made: a, b, c stays whole when
    // untouched, but choosing d leaves a, d.
    if (!ownerId_.isEmpty())
        resourceIds_.append(ownerId_);
    // Choosing the owner as co-worker adds no second copy.
    if (selectedCoworkerId_ && !resourceIds_.contains(*selectedCoworkerId_))
        resourceIds_.append(*selectedCoworkerId_);
}

CalendarEntry EditAppointmentDialog::result() const
{
    CalendarEntry entry = formEntry(QString());
    entry.resourceIds = resourceIds_;
    return entry;
}

} // namespace vantorel::calendar
