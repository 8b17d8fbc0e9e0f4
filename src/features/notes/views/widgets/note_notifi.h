#pragma once

#include <QScrollArea>
#include <QStringList>

namespace vantorel::notes {

// The help panel of the note editor's commands and shortcuts, in a scrolling column.
class NoteNotifi : public QScrollArea {
    Q_OBJECT
public:
    explicit NoteNotifi(QWidget* parent = nullptr);

    static const QString& title();
    // The command lines, in the order shown.
    static const QStringList& lines();
};

} // namespace vantorel::notes
