#pragma once

#include "features/notes/views/widgets/search_note_widget.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace vantorel::notes {

class NoteScreenState;

// The note search panel over the notes screen while the state's search flag
// is on: 20 px from the top, its left edge at 0.14 of the width + 25 plus the
// slide's value, which runs from -10 to 1 in 200 ms as it opens; closing
// hides it at once. A press anywhere outside it closes it (presses inside stay
// inside). The panel runs no query: its text goes to the state's search and
// the state's results come back to it.
class NoteSearchOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr double slideFrom = -10;
    static constexpr double slideTo = 1;

    NoteSearchOverlay(QWidget& screen, NoteScreenState& state);
    ~NoteSearchOverlay() override;

    SearchNoteWidget* panel() const { return panel_; }
    double slideValue() const { return slide_; }
    // The panel's place for the screen's width; called on every layout.
    void layout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onVisibilityChanged(bool visible);
    void ensurePanel();

    QWidget& screen_;
    NoteScreenState& state_;
    QPointer<SearchNoteWidget> panel_;
    QVariantAnimation* animation_;
    double slide_ = slideFrom;
    bool filtering_ = false;
};

} // namespace vantorel::notes
