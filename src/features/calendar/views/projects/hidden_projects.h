#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace vantorel::calendar {

// The projects both tabs of the panel leave out while a swipe completes or
// deletes them; a deleted project stays in for the life of the panel.
class HiddenProjects : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<QString>& ids() const { return ids_; }
    bool contains(const QString& id) const { return ids_.contains(id); }
    void add(const QString& id)
    {
        if (!ids_.contains(id)) {
            ids_.insert(id);
            emit changed();
        }
    }
    void remove(const QString& id)
    {
        if (ids_.remove(id))
            emit changed();
    }

signals:
    void changed();

private:
    QSet<QString> ids_;
};

} // namespace vantorel::calendar
