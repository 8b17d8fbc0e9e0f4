/*
 * Lays out the bar above the chat and keeps its model choice and title in step with the screen
 * state and the room list. Two independent flags shape it: one is set by the screen for the narrow
 * layout, the other follows from the bar's own width. Changes of either flag, the state, the rooms
 * or the star all lead to refresh(), which works out the whole bar again. A model picked by the
 * user travels outwards through a callback, while the selected model comes back in from the state.
 */
#include "features/command/views/command_screen/command_title_bar.h"

#include "common/ai_services/llm_model_service.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/elided_label.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/view_models/llm_chat_view_models.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>

namespace vantorel::command {

namespace {

constexpr int barHeight = 60;
constexpr int barPadding = 20;
constexpr int titleSize = 16;
constexpr int compactTitleSize = 14;
constexpr int iconSize = 20;
constexpr int modelBoxHeight = 34;

} // namespace

CommandTitleBar::CommandTitleBar(CommandScreenState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("commandTitleBar"));
    setFixedHeight(barHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(barPadding, 0, barPadding, 0);
    row_->setSpacing(0);

    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("titleMenuButton"));
    menu_->setIcon(common::icons::icon(common::icons::material::menu, common::themecolors::grey900));
    menu_->setIconSize({24, 24});
    menu_->setAutoRaise(true);
    menu_->setCursor(Qt::PointingHandCursor);
    connect(menu_, &QToolButton::clicked, this, &CommandTitleBar::menuRequested);
    // The gap is a widget of its own, since the row has no spacing, so that it can vanish together
    // with the menu button.
    menuGap_ = new QWidget(this);
    menuGap_->setFixedWidth(10);

    modelBox_ = new QWidget(this);
    modelBox_->setObjectName(QStringLiteral("modelBox"));
    modelBox_->setToolTip(QStringLiteral("모델 선택"));
    modelBox_->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, which keeps the background and the radius off the dropdown
    // inside it.
    modelBox_->setStyleSheet(
        QStringLiteral("#modelBox { background: %1; border-radius: 8px; }").arg(common::palette::commandModelBox.name()));
    auto* boxRow = new QHBoxLayout(modelBox_);
    boxRow->setContentsMargins(8, 0, 4, 0);
    modelBox_->setFixedHeight(modelBoxHeight);
    // The callback is looked up at the moment of a choice, so setModelChosen() may be called after
    // construction or again later. A choice made before that, or an empty label, is dropped.
    dropdown_ = common::ai::LLMModelService::createModelDropdown(
        [this](const QString& label) {
            if (onModelChosen_ && !label.isEmpty())
                onModelChosen_(label);
        },
        state_.selectedModel(), {.isCommandScreen = true});
    dropdown_->setParent(modelBox_);
    dropdown_->setToolTip(QStringLiteral("모델 선택"));
    boxRow->addWidget(dropdown_);

    auto* chatIcon = new QLabel(this);
    common::icons::setLabelIcon(chatIcon, common::icons::material::chat, iconSize, common::themecolors::grey700);
    chatIcon_ = new QWidget(this);
    auto* iconRow = new QHBoxLayout(chatIcon_);
    iconRow->setContentsMargins(20, 0, 10, 0);
    iconRow->addWidget(chatIcon);

    title_ = new common::ElidedLabel(QString(), this);
    title_->setObjectName(QStringLiteral("commandTitle"));
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(common::themecolors::grey900.name()));
    // Ignoring the label's size hint keeps a long title from widening the bar; the stretch of 1 in
    // the row then gives it the room that is left.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    row_->addWidget(menu_);
    row_->addWidget(menuGap_);
    row_->addWidget(modelBox_, 0, Qt::AlignVCenter);
    row_->addWidget(chatIcon_);
    row_->addWidget(title_, 1);

    connect(&state_, &CommandScreenState::changed, this, &CommandTitleBar::refresh);
    state_.container().watch(llmChatRoomProvider, this, [this](const auto&) { refresh(); });
    refresh();
}

void CommandTitleBar::setNarrow(bool narrow)
{
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    refresh();
}

// Puts the star at the end of the row and schedules the previous one for deletion; nullptr leaves
// the bar without a star. The refresh at the end hides a star that arrives while the bar is
// compact.
void CommandTitleBar::setStar(QWidget* star)
{
    if (star_)
        star_->deleteLater();
    star_ = star;
    if (star) {
        star->setParent(this);
        row_->addWidget(star);
    }
    refresh();
}

void CommandTitleBar::setModelChosen(std::function<void(const QString&)> onModelChosen)
{
    onModelChosen_ = std::move(onModelChosen);
}

QString CommandTitleBar::title() const { return title_->fullText(); }

// The order of the checks matters: loading and error win over the current room. "New Chat" covers
// the rest, namely no current id, no list, or an id that the list does not hold.
QString CommandTitleBar::titleFor(const CommandScreenState& state)
{
    const auto rooms = state.container().read(llmChatRoomProvider);
    if (rooms.isLoading())
        return QStringLiteral("Loading...");
    if (rooms.hasError())
        return QStringLiteral("Error loading chat room");
    if (const auto& id = state.currentChatId(); id && rooms.valueOrNull()) {
        for (const LlmChatModel& room : *rooms.valueOrNull())
            if (room.id == id)
                return room.title;
    }
    return QStringLiteral("New Chat");
}

void CommandTitleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width of 299 is compact and 300 is not. Refreshing just when the limit is crossed avoids
    // redoing visibility and font at each step of a resize.
    const bool compact = event->size().width() < compactBelow;
    if (compact != compact_) {
        compact_ = compact;
        refresh();
    }
}

void CommandTitleBar::refresh()
{
    menu_->setVisible(narrow_);
    menuGap_->setVisible(narrow_);
    modelBox_->setVisible(!compact_);
    chatIcon_->setVisible(!compact_);
    if (star_)
        star_->setVisible(!compact_);
    // The position among the labels is used as the dropdown's index, so its items must stand in
    // the order of labels(). A model that is not among them gives -1 and leaves the dropdown as it
    // is; an index that already matches is not set again.
    const int index = int(common::ai::LLMModelService::labels().indexOf(state_.selectedModel()));
    if (index >= 0 && index != dropdown_->currentIndex()) {
        dropdown_->setCurrentIndex(index);
    }
    // The title's style sheet sets just the colour, so the size and weight set here take effect:
    // 14 pixels when compact, 16 otherwise.
    QFont font = title_->font();
    font.setPixelSize(compact_ ? compactTitleSize : titleSize);
    font.setBold(true);
    title_->setFont(font);
    title_->setFullText(titleFor(state_));
}

} // namespace vantorel::command
