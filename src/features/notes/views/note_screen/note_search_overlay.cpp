/*
 * Shows, slides and hides the note search panel as the state's search flag changes, building the
 * panel on the first opening and keeping it afterwards. Typed text and picked notes go from the
 * panel to the state, and the results come back by signal. While the search is open, an event
 * filter on the whole application watches for presses outside the panel. Such a press only toggles
 * the state; the hiding follows from the state's visibility signal.
 */
#include "features/notes/views/note_screen/note_search_overlay.h"

#include "core/async/detached.h"
#include "features/notes/view_models/note_screen_state.h"
#include "features/notes/views/note_screen/note_screen_metrics.h"
#include "features/notes/views/widgets/search_note_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace vantorel::notes {

NoteSearchOverlay::NoteSearchOverlay(QWidget& screen, NoteScreenState& state)
    : QObject(&screen), screen_(screen), state_(state)
{
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(metrics::searchSlideMs);
    animation_->setStartValue(slideFrom);
    animation_->setEndValue(slideTo);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The offset is stored so that a layout() caused by a resize in mid-slide puts the panel
        // at the same point of the slide.
        slide_ = value.toDouble();
        layout();
    });
    connect(&state, &NoteScreenState::searchVisibilityChanged, this, &NoteSearchOverlay::onVisibilityChanged);
    connect(&state, &NoteScreenState::searchResultsChanged, this, [this] {
        // Results that come before the first opening need no handling here: ensurePanel() hands
        // the state's current ones to the new panel.
        if (panel_)
            panel_->setNotes(state_.searchResults());
    });
}

NoteSearchOverlay::~NoteSearchOverlay()
{
    if (filtering_)
        qApp->removeEventFilter(this);
}

void NoteSearchOverlay::ensurePanel()
{
    if (panel_)
        return;
    QPointer<NoteScreenState> state(&state_);
    SearchNoteWidget::Callbacks callbacks{
        .onSearch =
            [state](QString text) {
                async::runDetached([state, text]() -> QCoro::Task<> {
                    if (state)
                        co_await state->searchTextChanged(text);
                }, "searching notes");
            },
        .onNoteSelected =
            [state](QString noteId) {
                async::runDetached([state, noteId]() -> QCoro::Task<> {
                    if (state)
                        co_await state->navigateToNote(noteId);
                }, "opening a found note");
            },
        .onClose =
            [state] {
                // toggleSearch() flips the flag, so closing a search that is already closed would
                // open it.
                if (state && state->isSearchVisible())
                    state->toggleSearch();
            },
    };
    panel_ = new SearchNoteWidget(state_.container(), state_.searchQuery(), std::move(callbacks), state_.searchResults(),
                                  state_.currentUserId().value_or(QString()), &screen_);
    panel_->hide();
}

void NoteSearchOverlay::onVisibilityChanged(bool visible)
{
    if (visible) {
        ensurePanel();
        animation_->stop();
        animation_->setDirection(QAbstractAnimation::Forward);
        // The panel is reset and placed before it is shown, or its first frame would appear where
        // the last slide left it.
        slide_ = slideFrom;
        layout();
        panel_->show();
        panel_->raise();
        animation_->start();
        // filtering_ tells whether the filter is installed, so each install is matched by one
        // removal even if the same visibility is signalled twice.
        if (!filtering_) {
            qApp->installEventFilter(this);
            filtering_ = true;
        }
        return;
    }
    // Hidden at once; the slide runs back unseen, so the next opening starts from its start.
    animation_->stop();
    animation_->setDirection(QAbstractAnimation::Backward);
    animation_->start();
    if (panel_)
        panel_->hide();
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

void NoteSearchOverlay::layout()
{
    if (!panel_)
        return;
    // For a screen 1000 wide the panel slides from 140 + 25 - 10 = 155 to 140 + 25 + 1 = 166.
    panel_->move(int(screen_.width() * 0.14 + 25 + slide_), 20);
    if (panel_->isVisible())
        panel_->raise();
}

bool NoteSearchOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A press is seen again for each parent it travels on to. The state's flag is tested too, so
    // that once the search is closed the later sightings don't toggle it open again.
    if (event->type() == QEvent::MouseButtonPress && panel_ && panel_->isVisible() && state_.isSearchVisible()) {
        // The filter also sees presses delivered to the native window object, which is no QWidget;
        // the cast then gives null.
        auto* target = qobject_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Presses on this screen only, judged by where they land (a press the
        // panel leaves unused travels on to the screen); the "Search Note"
        // control toggles by itself.
        if (target && screen_.isAncestorOf(target) && !panel_->rect().contains(panel_->mapFromGlobal(at))
            && target->objectName() != QStringLiteral("searchNoteButton"))
            state_.toggleSearch();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantorel::notes
