#include "app/navigation/unread_badge.h"

#include "app/navigation/navigation_entries.h"
#include "common/theme/palette.h"
#include "core/state/provider_container.h"
#include "features/notification/view_models/notification_providers.h"

namespace vantorel::app {

UnreadBadge::UnreadBadge(state::ProviderContainer& container, QWidget* parent) : QLabel(parent), container_(container)
{
    setObjectName(QStringLiteral("unreadBadge"));
    setAlignment(Qt::AlignCenter);
    setMinimumSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: 10px; "
                                 "border-radius: 8px; padding: 0 4px;")
                      .arg(common::palette::unreadBadge.name()));
    hide();
}

void UnreadBadge::setUserId(const QString& userId)
{
    if (userId == userId_ && (watch_ || userId.isEmpty()))
        return;
    userId_ = userId;
    delete watch_;
    if (userId.isEmpty()) {
        setCount(0);
        return;
    }
    watch_ = new QObject(this);
    const auto show = [this](const state::AsyncValue<int>& value) {
        setCount(value.hasValue() && !value.isLoading() && !value.hasError() ? value.value() : 0);
    };
    show(container_.watch(notification::unreadCountProvider(userId), watch_, show));
}

void UnreadBadge::setCount(int count)
{
    const QString text = unreadBadgeText(count);
    setText(text);
    setVisible(!text.isEmpty());
    place();
}

void UnreadBadge::place()
{
    adjustSize();
    resize(qMax(16, width()), 16);
    if (QWidget* entry = parentWidget())
        move(entry->width() - width() - 2, 2);
    raise();
}

} // namespace vantorel::app
