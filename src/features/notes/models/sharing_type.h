#pragma once

#include <QJsonValue>
#include <QString>

namespace vantorel::notes {

// Who may read a note: the owner only, the owner and the listed members, or
// every signed-in user. The backend's row rules enforce it.
enum class SharingType { Private, OnlyMembers, Public };

// "private", "only_members", "public".
QString sharingTypeText(SharingType type);
// "public" and "only_members" as they are; anything else (null, other case, unknown) is private.
SharingType sharingTypeFromJson(const QJsonValue& value);

} // namespace vantorel::notes
