#pragma once

#include <QCoroTask>
#include <QVariant>

class QWidget;

namespace vantorel::common {

// Pages shown one over another until each is popped with a result: the main
// window's router is one. Views push and pop their pages through it without
// knowing what shows them.
class PageStack {
public:
    // Shows `page` over the current one until pop(); the result is what pop()
    // was given (an empty QVariant when something else removed the page).
    virtual QCoro::Task<QVariant> push(QWidget* page) = 0;
    virtual void pop(QVariant result = {}) = 0;

    // The page stack that shows `widget` (the widget itself or an ancestor), or null.
    static PageStack* of(const QWidget* widget);

protected:
    ~PageStack() = default;
};

} // namespace vantorel::common
