/*
 * Builds the box in which the user writes a chat message: two chips on top, the text input, then a
 * row of mode controls and the send button. The box keeps just its narrow flag; what it shows
 * otherwise comes from the shared screen state and the provider of selected web results. A change
 * in either ends in refresh(), which reads everything anew, so no handler has to pass along what
 * changed. Presses go the other way: chips flip overlay flags in the state, and submitted text is
 * handed to the state as a detached task.
 */
#include "features/command/views/command_screen/command_input_box.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/web_search/web_content_providers.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/views/chat/chat_message_input.h"
#include "features/command/views/command_screen/mode_controls_row.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace {

constexpr int boxRadius = 20;
constexpr int boxPadding = 12;
constexpr int chipRadius = 12;

// Makes a chip with the look both chips share and leaves it without text. refresh() fills the text
// in whenever it shows the chip.
QPushButton* chip(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(common::icons::icon(common::icons::material::arrowForward, common::themecolors::grey800));
    button->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    // The two-argument arg() fills %1 and %2 in one pass, and the second call fills the remaining
    // %3, giving "border-radius: 12px".
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                         " padding: 6px 12px; text-align: left; }")
                              .arg(common::palette::commandChip.name(), common::themecolors::grey900.name())
                              .arg(chipRadius));
    return button;
}

} // namespace

CommandInputBox::CommandInputBox(CommandScreenState& state, ChatControls& controls, QWidget* parent)
    : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("commandInputBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding / 2);
    column->setSpacing(6);

    spaceChip_ = chip(this, QStringLiteral("spaceChip"));
    // A press just flips the flag in the state, so a second press closes the overlay again.
    connect(spaceChip_, &QPushButton::clicked, this,
            [this] { state_.setShowSpaceFilesOverlay(!state_.showSpaceFilesOverlay()); });
    webChip_ = chip(this, QStringLiteral("webContentChip"));
    connect(webChip_, &QPushButton::clicked, this,
            [this] { state_.setShowWebContentOverlay(!state_.showWebContentOverlay()); });
    // The chip runs right to left to put its arrow last, and a layout item mirrors its alignment
    // by the widget's own direction. AlignAbsolute prevents that; without it AlignLeft would put
    // the chips at the right edge.
    column->addWidget(spaceChip_, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    column->addWidget(webChip_, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    input_ = new ChatMessageInput(this);
    input_->setObjectName(QStringLiteral("commandMessageInput"));
    input_->setPlaceholderText(QStringLiteral("메시지를 입력하세요"));
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; font-size: 15px; }"));
    connect(input_, &ChatMessageInput::submitted, this, &CommandInputBox::handleSubmitted);
    column->addWidget(input_);

    auto* controlsRow = new QHBoxLayout();
    controlsRow->setContentsMargins(0, 0, 0, 0);
    modes_ = new ModeControlsRow(state_, controls, this);
    // The send button is built on the input, so input_ has to exist before this line.
    send_ = new ChatSendButton(input_, this);
    send_->setObjectName(QStringLiteral("commandSendButton"));
    controlsRow->addWidget(modes_, 1);
    controlsRow->addWidget(send_);
    column->addLayout(controlsRow);

    connect(&state_, &CommandScreenState::changed, this, &CommandInputBox::refresh);
    // The state can replace the draft. setPlainText() leaves the cursor at the start, so it is
    // moved to the end to let the user type on after the new text.
    connect(&state_, &CommandScreenState::inputReplaced, this, [this](const QString& text) {
        input_->setPlainText(text);
        input_->moveCursor(QTextCursor::End);
        input_->setFocus();
    });
    connect(&state_, &CommandScreenState::inputFocusRequested, this, [this] { input_->setFocus(); });
    state_.container().watch(common::web::selectedWebResultsProvider, this, [this](const auto&) { refresh(); });
    // narrow_ is still false here, so this first pass hides both chips until setNarrow(true) is
    // called.
    refresh();
}

QString CommandInputBox::spaceChipText(int spaces)
{
    return QStringLiteral("Space %1개가 선택되었습니다.").arg(spaces);
}

// Zero gets an invitation to add pages instead of a count; for example, 3 gives "웹 콘텐츠 3개가
// 추가되었습니다."
QString CommandInputBox::webChipText(int results)
{
    return results == 0 ? QStringLiteral("참조할 웹 콘텐츠를 직접 추가할 수 있습니다.")
                        : QStringLiteral("웹 콘텐츠 %1개가 추가되었습니다.").arg(results);
}

void CommandInputBox::setNarrow(bool narrow)
{
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    refresh();
}

// Shift is read from the application at the time of the call, so a direct call is subject to it as
// well as the input's signal. The text is copied into the task, because sending may go on after
// this handler has returned.
void CommandInputBox::handleSubmitted(const QString& text)
{
    if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier))
        return;
    async::runDetached([this, text] { return state_.onSubmitted(text); }, "command screen send");
}

// Paints the background as a rounded shape and leaves the corners outside it unpainted, so what
// lies behind the box shows there.
void CommandInputBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
    painter.fillPath(path, common::palette::commandInputBox);
}

// Brings the chips and the input in line with the state and can be called at any time. A chip
// needs both the narrow layout and its own mode to be active, and its text is set just when it
// shows. If there are no web results to read, the count is taken as 0.
void CommandInputBox::refresh()
{
    const bool spaces = narrow_ && state_.spacesActive();
    spaceChip_->setVisible(spaces);
    if (spaces)
        spaceChip_->setText(spaceChipText(int(state_.selectedSpaceIds().size())));
    const bool web = narrow_ && state_.showWebContentPanel();
    webChip_->setVisible(web);
    if (web) {
        const auto results = state_.container().read(common::web::selectedWebResultsProvider);
        webChip_->setText(webChipText(results ? int(results->size()) : 0));
    }
    // Nothing is sent while an answer streams.
    input_->setStreaming(!state_.canSend());
}

} // namespace vantorel::command
