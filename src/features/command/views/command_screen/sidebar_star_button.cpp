/*
 * Mirrors the saved flag of the current chat as a star icon and turns clicks into a toggle on the
 * rooms object. A click does not touch the icon; that changes when the state signals and refresh()
 * sees a different flag.
 */
#include "features/command/views/command_screen/sidebar_star_button.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "features/command/view_models/command_rooms.h"
#include "features/command/view_models/command_screen_state.h"

namespace vantorel::command {

namespace {
constexpr int starSize = 28;
}

SidebarStarButton::SidebarStarButton(CommandScreenState& state, CommandRooms& rooms, QWidget* parent)
    : QToolButton(parent), state_(state), rooms_(rooms)
{
    setObjectName(QStringLiteral("starButton"));
    setToolTip(QStringLiteral("저장하기"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize({starSize, starSize});
    connect(this, &QToolButton::clicked, this, [this] {
        async::runDetached([rooms = &rooms_] { return rooms->toggleSaved(); }, "starring a chat room");
    });
    connect(&state_, &ChatViewState::changed, this, &SidebarStarButton::refresh);
    // Starts as the opposite of the real flag, so that the first refresh() cannot return early and
    // leave the button without an icon.
    filled_ = !state_.isCurrentChatSaved();
    refresh();
}

void SidebarStarButton::refresh()
{
    const bool saved = state_.isCurrentChatSaved();
    // The changed signal also comes for other reasons, so the icon is set only when the flag
    // differs from the one shown.
    if (saved == filled_)
        return;
    filled_ = saved;
    setIcon(saved ? common::icons::icon(common::icons::material::star, common::palette::commandSavedStar)
                  : common::icons::icon(common::icons::material::starBorder, common::themecolors::grey600));
}

} // namespace vantorel::command
