#pragma once

#include "features/notes/views/graph/graph_view_screen.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace vantorel::notes {

class NoteScreenState;

// The main area while the graph is on: a spinner while the related notes
// load, the failure, a hint when there is nothing to draw, else the graph of
// the related notes, the readable canvases, the user's PDFs and the tags. The
// graph keeps its own state (filters, positions) across redraws and starts
// afresh when saves removed relations.
class NoteGraphArea : public QWidget {
    Q_OBJECT
public:
    NoteGraphArea(NoteScreenState& state, QWidget* parent);

    // Called when the graph takes the main area and whenever the state changed.
    void refresh();
    GraphViewScreen* graph() const { return graph_; }
    QLabel* message() const { return message_; }

private:
    QWidget* messagePage(QLabel*& icon, QLabel*& text);

    NoteScreenState& state_;
    QStackedWidget* stack_;
    QWidget* loading_;
    QWidget* messagePage_;
    QLabel* messageIcon_;
    QLabel* message_;
    QPointer<GraphViewScreen> graph_;
    int graphGeneration_ = -1;
};

} // namespace vantorel::notes
