/*
 * Translates the sharing type to its column text and back, falling back to private in both
 * directions, so unknown text does not widen who may read a note.
 */
#include "features/notes/models/sharing_type.h"

namespace vantorel::notes {

QString sharingTypeText(SharingType type)
{
    switch (type) {
    case SharingType::OnlyMembers: return QStringLiteral("only_members");
    case SharingType::Public: return QStringLiteral("public");
    // Private leaves the switch for the final return, which also covers a value outside the
    // enumerators.
    case SharingType::Private: break;
    }
    return QStringLiteral("private");
}

SharingType sharingTypeFromJson(const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString() : QString();
    if (text == QLatin1String("public"))
        return SharingType::Public;
    if (text == QLatin1String("only_members"))
        return SharingType::OnlyMembers;
    return SharingType::Private;
}

} // namespace vantorel::notes
