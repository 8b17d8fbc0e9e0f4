/*
 * Stores typed preferences in an INI file through QSettings. Getters sync before reading, so they
 * see what other processes wrote; setters sync after writing and throw if that fails. A missing
 * key gives nullopt, while a value of the wrong type throws, so callers can tell the two apart.
 */
#include "platform/preferences/preferences.h"

#include "core/error.h"
#include "platform/profile/profile_folder.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace vantorel::platform {

namespace {

// Marked noreturn because the getters end with this call and have no return after it.
[[noreturn]] void unreadable(const QString& key, const char* type)
{
    throw Error(QStringLiteral("The preference \"%1\" does not hold %2").arg(key, QLatin1String(type)),
                QStringLiteral("preferences"));
}

} // namespace

Preferences::Preferences() : Preferences(defaultFilePath()) {}

Preferences::Preferences(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Defined here, where QSettings is a complete type, as deleting it requires.
Preferences::~Preferences() = default;

QString Preferences::defaultFilePath()
{
    return profilePath(QStringLiteral("preferences.ini"),
                       QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini"));
}

QString Preferences::filePath() const { return settings_->fileName(); }

// QSettings re-reads the file when another process changed it since the last sync.
void Preferences::refresh() const { settings_->sync(); }

void Preferences::commit(const QString& key)
{
    // setValue() and remove() report no failure themselves, so the status is asked after the sync
    // has tried to write the file.
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        throw Error(QStringLiteral("Could not save the preference \"%1\"").arg(key), QStringLiteral("preferences"));
}

// The INI file keeps text only: values come back as strings (lists as lists), so
// each getter accepts its type's own spelling and refuses anything else.
std::optional<bool> Preferences::getBool(const QString& key) const
{
    refresh();
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return std::nullopt;
    // A value QSettings still holds with its own type is taken directly; one read from the file
    // arrives as text. The spelling is exact: "True" or "1" throws.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == QLatin1String("true"))
            return true;
        if (v.toString() == QLatin1String("false"))
            return false;
    }
    unreadable(key, "a yes/no value");
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    refresh();
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // The whole text must be a decimal number that fits: "-42" is accepted, while "12.5" or a
        // number beyond the qint64 range leaves ok false and ends in the throw.
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    unreadable(key, "an integer");
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    refresh();
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return std::nullopt;
    // QSettings reads an unquoted comma as a list separator, so an entry edited by hand to a, b is
    // a list and throws here. A stored true or 5 read back from the file is text and passes.
    if (v.typeId() != QMetaType::QString)
        unreadable(key, "a text");
    return v.toString();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    refresh();
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return std::nullopt;
    // A list of one item is written as a plain string.
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QString)
        return v.toStringList();
    unreadable(key, "a list of texts");
}

void Preferences::setBool(const QString& key, bool value)
{
    settings_->setValue(key, value);
    commit(key);
}

void Preferences::setInt(const QString& key, qint64 value)
{
    // Stored as qlonglong, one of the types getInt() accepts before the value has become text.
    settings_->setValue(key, QVariant::fromValue<qlonglong>(value));
    commit(key);
}

void Preferences::setString(const QString& key, const QString& value)
{
    settings_->setValue(key, value);
    commit(key);
}

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    settings_->setValue(key, value);
    commit(key);
}

bool Preferences::contains(const QString& key) const
{
    refresh();
    // Tells that the key exists, not that a getter will accept its value.
    return settings_->contains(key);
}

void Preferences::remove(const QString& key)
{
    // QSettings also removes the keys below this one: removing "a" takes "a/b" with it.
    settings_->remove(key);
    commit(key);
}

QStringList Preferences::keys() const
{
    refresh();
    // Keys inside groups are listed by their full name, such as "a/b".
    return settings_->allKeys();
}

} // namespace vantorel::platform
