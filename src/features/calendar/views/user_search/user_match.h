#pragma once

#include "features/users/models/user_profile_model.h"

#include <QString>

namespace vantorel::calendar {

// Whether a user passes a people search of the calendar: the user name or the
// e-mail holds the query, in any case.
inline bool userMatches(const users::UserProfileModel& user, const QString& query)
{
    const QString q = query.toLower();
    return user.userName.toLower().contains(q) || user.email.toLower().contains(q);
}

} // namespace vantorel::calendar
