/*
 * Lists the chat rooms held by llmChatRoomProvider in a dialog and reports the one the user picks.
 * The constructor builds the frame once; rebuild() then replaces everything below the header, at
 * the start and on each notification from the provider, with a loading, error, empty or list face.
 * The choice travels through the onSelect callback, as show() only waits for the dialog to be
 * answered and returns no value.
 */
#include "features/command/views/chat/chat_room_list_dialog.h"

#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "core/error_text.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/command/views/chat/chat_dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

QLabel* centredText(const QString& text, const QColor& color, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    // Wrapping matters for the error face, whose text can be longer than the card is wide.
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;").arg(color.name()));
    return label;
}

QLabel* bigIcon(icons::Glyph glyph, const QColor& color)
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(label, glyph, 48, color);
    return label;
}

} // namespace

ChatRoomListDialog::ChatRoomListDialog(state::ProviderContainer& container, OnSelect onSelect, QWidget* parent)
    : AppDialog(parent), container_(container), onSelect_(std::move(onSelect))
{
    // The frame comes first because rebuild() adds its content to column_.
    column_ = buildChatDialogFrame(this, {QSize(400, 500), colors::grey900, Qt::white, colors::grey700, icons::material::history,
                                          Qt::white, QStringLiteral("Chat History"), QStringLiteral("chatRoomListDialog")});
    subscription_ = container_.listen(llmChatRoomProvider, [this](const auto&) { rebuild(); });
    // Draws the state the provider already has, without relying on a later change to fill the
    // dialog.
    rebuild();
}

void ChatRoomListDialog::rebuild()
{
    // Deleting the widget also takes it out of column_'s layout. The scroll area goes with it, so
    // an update puts the list back at its top.
    delete content_;
    // A local copy: the error and list pointers taken below point into it, so it has to live until
    // the content is built.
    const auto rooms = container_.read(llmChatRoomProvider);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("chatRoomListContent"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    // Loading shows only while there is no value yet; a refresh that still carries the old rooms
    // falls through and keeps them on screen.
    if (rooms.isLoading() && !rooms.hasValue()) {
        face_ = Face::loading;
        // The stretches above and below centre the content vertically; the error and empty faces
        // do the same.
        layout->addStretch();
        layout->addWidget(new common::CustomLoadingIndicator(32, Qt::white), 0, Qt::AlignCenter);
        layout->addStretch();
    } else if (const Error* error = rooms.error()) {
        // The error is tested before the value, so it hides any rooms that came with it.
        face_ = Face::error;
        layout->setContentsMargins(24, 0, 24, 0);
        layout->addStretch();
        layout->addWidget(bigIcon(icons::material::errorOutline, colors::red));
        layout->addWidget(centredText(QStringLiteral("Error loading chat rooms:\n") + errorText(*error), colors::red,
                                      QStringLiteral("chatRoomListError")));
        layout->addStretch();
    } else if (const QList<LlmChatModel>* list = rooms.valueOrNull(); !list || list->isEmpty()) {
        // A missing value and an empty list look the same to the user.
        face_ = Face::empty;
        layout->addStretch();
        layout->addWidget(bigIcon(icons::material::speakerNotesOff, colors::grey));
        layout->addWidget(centredText(QStringLiteral("No chat rooms found."), colors::grey400, QStringLiteral("chatRoomListEmpty")));
        layout->addStretch();
    } else {
        face_ = Face::rooms;
        QVBoxLayout* rows = addScrollingList(layout, QStringLiteral("chatRoomRows"), Qt::transparent, 0);
        for (qsizetype i = 0; i < list->size(); ++i) {
            // Dividers go only between rows: three rooms get two, and a single room gets none.
            if (i > 0) {
                auto* divider = new QFrame;
                divider->setFixedHeight(1);
                divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colors::grey800.name()));
                rows->addWidget(divider);
            }
            rows->addWidget(roomRow((*list)[i]));
        }
        // Takes up the spare height, so that a few rooms stay packed at the top instead of
        // spreading over the card.
        rows->addStretch();
    }
    column_->addWidget(content_, 1);
}

QWidget* ChatRoomListDialog::roomRow(const LlmChatModel& room)
{
    // A room without an id is still listed, and picking it passes an empty string to onSelect. The
    // id is copied because the room belongs to rebuild()'s local state, which is gone by the time
    // of a tap.
    const QString chatId = room.id.value_or(QString());
    auto* row = new TappableCard([this, chatId] {
        // Closed first; the choice is made once the dialog is gone from the screen.
        const OnSelect onSelect = onSelect_;
        accept();
        // The timer has no context object and its callback holds only copies, so the choice is
        // still delivered if the dialog has been deleted by then.
        if (onSelect)
            QTimer::singleShot(0, [onSelect, chatId] { onSelect(chatId); });
    });
    row->setObjectName(QStringLiteral("chatRoomRow"));
    // Selecting by object name keeps the hover colour on the row itself and off its labels, which
    // are QFrames as well.
    row->setStyleSheet(QStringLiteral("QFrame#chatRoomRow { background: transparent; } QFrame#chatRoomRow:hover { background: %1; }")
                           .arg(colors::grey800.name()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 10, 20, 10);
    line->setSpacing(12);
    auto* icon = new QLabel;
    icons::setLabelIcon(icon, icons::material::chatBubbleOutline, 20, Qt::white);
    line->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new common::ElidedLabel(room.title);
    title->setObjectName(QStringLiteral("chatRoomTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
    text->addWidget(title);
    // Converted before formatting, since the day can differ: 23:30 UTC on 1 March reads as 2 March
    // at UTC+9.
    auto* date = new QLabel(room.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    date->setObjectName(QStringLiteral("chatRoomDate"));
    date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(colors::grey400.name()));
    text->addWidget(date);
    line->addLayout(text, 1);
    return row;
}

QCoro::Task<> ChatRoomListDialog::show(state::ProviderContainer& container, OnSelect onSelect, QWidget* parent)
{
    // The dialog keeps a reference to the container, which therefore has to outlive it.
    auto* dialog = new ChatRoomListDialog(container, std::move(onSelect), parent);
    co_await common::dialogAnswer(dialog);
}

} // namespace vantorel::command
