#pragma once

#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vantorel::notes::merge {

// A page of the merge flow pushed on a page stack (the router): an app bar
// with a back arrow, a title row and actions at the right, over the page's
// body. close() pops it with a result; without a stack it only emits closed().
class MergePage : public QWidget {
    Q_OBJECT
public:
    MergePage(const QString& title, const QString& objectName, QWidget* parent = nullptr);

    QHBoxLayout* titleRow() const { return titleRow_; }
    QHBoxLayout* actions() const { return actions_; }
    QVBoxLayout* body() const { return body_; }

    void close(const QVariant& result = {});
    bool isClosed() const { return closed_; }

signals:
    void closed(const QVariant& result);

private:
    QHBoxLayout* titleRow_;
    QHBoxLayout* actions_;
    QVBoxLayout* body_;
    bool closed_ = false;
};

} // namespace vantorel::notes::merge
