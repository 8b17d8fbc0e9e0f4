/*
 * Builds a row of three mode icons and a scope switch and keeps their look in step with the screen
 * state. Clicks go out to the controls object and change nothing in the row itself. The row is
 * repainted in refresh(), which runs once at the end of construction, on the state's changed
 * signal, and when a resize crosses the compact limit. The compact flag set by resizeEvent() is
 * the only look-related value the row holds on its own; the rest is read from the state and
 * controls at each refresh.
 */
#include "features/command/views/command_screen/mode_controls_row.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/views/chat/public_private_toggle.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QToolButton>

namespace vantorel::command {

namespace {

constexpr int iconSize = 20;
constexpr int gapWide = 16;
constexpr int gapCompact = 8;
constexpr int scopeGap = 8;

QToolButton* modeButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize({iconSize, iconSize});
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    return button;
}

// Colour and tooltip take separate flags because they can disagree. With on = true and tipFollows
// = false the icon is blue while the tooltip is tipOff, the text that offers to switch the mode
// on.
void paint(QToolButton* button, common::icons::Glyph glyph, bool on, const QString& tipOn, const QString& tipOff,
           bool tipFollows)
{
    button->setIcon(common::icons::icon(glyph, on ? common::themecolors::blue : common::themecolors::grey));
    button->setProperty("active", on);
    button->setToolTip(tipFollows ? tipOn : tipOff);
}

} // namespace

ModeControlsRow::ModeControlsRow(CommandScreenState& state, ChatControls& controls, QWidget* parent)
    : QWidget(parent), state_(state), controls_(controls)
{
    setObjectName(QStringLiteral("modeControlsRow"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    web_ = modeButton(this, QStringLiteral("webSearchIcon"));
    note_ = modeButton(this, QStringLiteral("noteSearchIcon"));
    space_ = modeButton(this, QStringLiteral("spaceSearchIcon"));
    // The gap beside the switch is a widget, not a spacer, so that it can be hidden with the
    // switch; a layout gives hidden widgets no room.
    scopeGap_ = new QWidget(this);
    scopeGap_->setFixedWidth(scopeGap);
    scope_ = new PublicPrivateToggle(state_.isPublic(), controls_.policy().privateScopeLabel,
                                     [this] { controls_.togglePublic(); }, this);
    scope_->setObjectName(QStringLiteral("scopeSwitch"));
    connect(web_, &QToolButton::clicked, this, [this] {
        // The inner lambda is no coroutine: it just returns the controls' task, so its captured
        // pointer is read when it is called and not after a suspension.
        async::runDetached([this] { return controls_.toggleWebSearchMode(); }, "web toggle");
    });
    connect(note_, &QToolButton::clicked, this, [this] {
        async::runDetached([this] { return controls_.toggleNoteSearchMode(); }, "note toggle");
    });
    connect(space_, &QToolButton::clicked, this, [this] {
        async::runDetached([this] { return controls_.toggleSpaceSearchMode(); }, "space toggle");
    });
    // The layout owns both spacers once they are added; the row keeps the pointers so that
    // refresh() can resize them.
    gapAfterWeb_ = new QSpacerItem(gapWide, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    gapBeforeSpace_ = new QSpacerItem(gapWide, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row_->addWidget(web_);
    row_->addSpacerItem(gapAfterWeb_);
    row_->addWidget(note_);
    row_->addWidget(scopeGap_);
    row_->addWidget(scope_);
    row_->addSpacerItem(gapBeforeSpace_);
    row_->addWidget(space_);
    row_->addStretch(1);
    connect(&state_, &CommandScreenState::changed, this, &ModeControlsRow::refresh);
    // Gives the first look without waiting for a signal. It must come last, since it touches the
    // buttons, the switch and both spacers.
    refresh();
}

int ModeControlsRow::gap() const { return compact_ ? gapCompact : gapWide; }

void ModeControlsRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = event->size().width() < compactBelow;
    // Only a crossing of the limit costs a refresh. Going from 210 to 200 wide changes nothing,
    // while going from 200 to 199 turns compact on.
    if (compact != compact_) {
        compact_ = compact;
        refresh();
    }
}

void ModeControlsRow::refresh()
{
    // The tooltips name what a tap does and follow the flags only: under
    // "instant" the web icon is blue while it may offer to switch web on.
    paint(web_, common::icons::material::language, controls_.webButtonActive(), QStringLiteral("웹 검색 비활성화"),
          QStringLiteral("웹 검색 활성화"), state_.isWebSearchMode());
    paint(note_, common::icons::material::note, state_.isNoteSearchMode(), QStringLiteral("노트 검색 비활성화"),
          QStringLiteral("노트 검색 활성화"), state_.isNoteSearchMode());
    paint(space_, common::icons::material::groups, state_.isSpaceSearchMode(), QStringLiteral("Space 검색 비활성화"),
          QStringLiteral("Space 검색 활성화"), state_.isSpaceSearchMode());
    const bool scopeShown = state_.isNoteSearchMode() && !compact_;
    scopeGap_->setVisible(scopeShown);
    scope_->setVisible(scopeShown);
    // Set even while the switch is hidden, so that it is already right when note mode or a wider
    // row brings it back.
    scope_->setPublic(state_.isPublic());
    for (QSpacerItem* spacer : {gapAfterWeb_, gapBeforeSpace_})
        spacer->changeSize(gap(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A layout does not notice changeSize() on its spacers; without this call the icons would keep
    // the old gaps.
    row_->invalidate();
}

} // namespace vantorel::command
