#pragma once

#include <QColor>
#include <QLabel>

namespace vantorel::notes {

// A request's status as stored ("open" …), white on a pill: blue for open,
// green for merged, red for rejected, grey for any other text.
class MergeStatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit MergeStatusBadge(const QString& status, QWidget* parent = nullptr);

    static QColor colorOf(const QString& status);
};

} // namespace vantorel::notes
