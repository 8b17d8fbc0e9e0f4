#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace vantorel::platform {

// The application's key-value preferences over QSettings, in an INI file so that
// every platform stores them alike. A getter gives nothing for a missing key and
// throws vantorel::Error when the stored text cannot be read as the asked type.
// Setters and remove() write through at once and throw when the file cannot be
// written. Reads pick up what another process (the tasks window) wrote.
class Preferences {
public:
    // preferences.ini in the application's configuration folder (or its profile folder).
    Preferences();
    // A file of its own, e.g. in a temporary folder in tests.
    explicit Preferences(const QString& filePath);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    QString filePath() const;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);

    bool contains(const QString& key) const;
    void remove(const QString& key);
    QStringList keys() const;

    static QString defaultFilePath();

private:
    void refresh() const;
    void commit(const QString& key);

    std::unique_ptr<QSettings> settings_;
};

} // namespace vantorel::platform
