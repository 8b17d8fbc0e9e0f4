#pragma once

#include "core/delta/delta.h"
#include "core/state/async_value.h"
#include "features/notes/models/note_model.h"

#include <QJsonArray>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vantorel::common::icons {
struct Glyph;
}
namespace vantorel::rich_text {
class DeltaViewer;
}

// The pieces both merge screens are built from: the read-only viewer with
// their own embed renderers (none reacts to clicks), the diff of a pane, and
// the pane with its title bar.
namespace vantorel::notes::merge {

// A stored content list as a document; an item that is not a map throws
// "Content item is not a Map: <item>".
Delta contentDocument(const QJsonArray& content);

// The line diff from the previous version to the fork, as a document.
Delta diffDocument(const NoteModel& previous, const NoteModel& fork);

// A viewer of `document` inside a thin grey border with 16 of inner space;
// table, image (web addresses only), note, canvas and PDF links and rules.
rich_text::DeltaViewer* mergeViewer(const Delta& document, QWidget* parent);

// One pane: a grey title bar with an icon and a title, over a body that
// shows a loading indicator, a centred text or a viewer.
class MergePane : public QWidget {
    Q_OBJECT
public:
    MergePane(const common::icons::Glyph& icon, const QString& title, const QString& objectName, QWidget* parent);

    void showLoading();
    void showMessage(const QString& text);
    void showDocument(const Delta& document);

    // The shown text ("" unless a message is shown) and viewer (null unless one is).
    QString message() const;
    rich_text::DeltaViewer* viewer() const { return viewer_; }
    bool isLoading() const;

private:
    void showBody(QWidget* body);

    QStackedWidget* stack_;
    QWidget* loading_;
    QLabel* message_;
    QScrollArea* scroll_;
    rich_text::DeltaViewer* viewer_ = nullptr;
};

// The two panes side by side with a thin grey rule between them.
QHBoxLayout* sideBySide(MergePane* left, MergePane* right, QWidget* parent);

// The right pane of both screens: loading while either document loads, the
// fork's or the previous version's failure, else the diff ("Error processing
// content: …" when it cannot be made).
void showDiff(MergePane& pane, const state::AsyncValue<NoteModel>& fork, const state::AsyncValue<NoteModel>& previous);

} // namespace vantorel::notes::merge
