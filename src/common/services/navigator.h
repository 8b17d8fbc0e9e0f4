#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace vantorel::common {

// The window's page router as the views under it see it: they go to a
// location, push a page over the current one and pop it with a result, and
// follow the location as it changes. The shell's router implements it; a
// view finds the one that shows it with of().
class Navigator : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The navigator that shows `widget` (the widget itself or an ancestor), or null.
    static Navigator* of(const QWidget* widget);

    // The current location: a path with an optional query.
    virtual const QString& location() const = 0;
    // Goes to a location without waiting.
    virtual void go(const QString& location) = 0;
    // Shows `page` over the current one until pop(); the result is what pop() was given
    // (an empty QVariant when a navigation or the navigator's end removed it).
    virtual QCoro::Task<QVariant> push(QWidget* page) = 0;
    virtual void pop(QVariant result = {}) = 0;
    virtual int pushedCount() const = 0;

signals:
    void locationChanged(const QString& location);
};

} // namespace vantorel::common
