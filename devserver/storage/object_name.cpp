#include "devserver/storage/object_name.h"

#include <QStringList>

namespace vantorel::devserver {

namespace {

// C0 and C1 controls, DEL, and the marks and overrides that reorder text for
// display: a name holding them shows as another name (U+202E turns
// "gpj.exe" into "exe.jpg").
bool isHiddenCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A name Windows keeps for a device, with any extension after it ("con",
// "NUL.txt", "com1.tar.gz"): a file of that name cannot be saved there.
bool isDeviceName(QStringView segment)
{
    static const QStringList plain{QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"), QStringLiteral("nul")};
    const QString stem = segment.left(segment.indexOf(u'.')).toString().trimmed().toLower();
    if (plain.contains(stem))
        return true;
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("com")) || stem.startsWith(QLatin1String("lpt"))))
        return false;
    const QChar n = stem[3];
    return (n >= u'0' && n <= u'9') || n == u'\u00b9' || n == u'\u00b2' || n == u'\u00b3';
}

bool isSafeSegment(QStringView segment)
{
    if (segment.isEmpty() || segment == u"." || segment == u".." || segment.contains(QLatin1Char('\\')) || isDeviceName(segment))
        return false;
    for (QChar c : segment)
        if (isHiddenCharacter(c.unicode()))
            return false;
    return true;
}

} // namespace

bool isSafeObjectName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QStringView segment : QStringView(name).split(QLatin1Char('/')))
        if (!isSafeSegment(segment))
            return false;
    return true;
}

bool isSafeBucketId(const QString& bucket) { return !bucket.contains(QLatin1Char('/')) && isSafeSegment(bucket); }

} // namespace vantorel::devserver
