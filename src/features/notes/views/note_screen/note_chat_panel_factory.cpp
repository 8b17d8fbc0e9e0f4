/*
 * Supplies the default chat panel factory and the placeholder panel it builds. The placeholder
 * keeps the inputs it was given and passes a click on its close button to their onClose action, so
 * whoever made the panel decides how it goes.
 */
#include "features/notes/views/note_screen/note_chat_panel_factory.h"

#include "common/theme/app_icons.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

// The provider's default is a working factory, so reading it without any registration still yields
// a panel.
const state::StateProvider<NoteChatPanelFactory> noteChatPanelFactoryProvider([](state::Ref&) {
    return NoteChatPanelFactory([](NoteChatPanelInputs inputs, QWidget* parent) -> QWidget* {
        return new NoteChatPanelStub(std::move(inputs), parent);
    });
});

NoteChatPanelStub::NoteChatPanelStub(NoteChatPanelInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("noteChatPanelStub"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    // The note's chat button hides while a panel is open: the panel closes itself.
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("noteChatPanelClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(icons::icon(icons::material::close, Qt::white));
    close->setAutoRaise(true);
    // Goes through requestClose, so a click and a direct call take the same path.
    connect(close, &QToolButton::clicked, this, [this] { requestClose(); });
    column->addWidget(close, 0, Qt::AlignRight);
    auto* line = new QLabel(QStringLiteral("채팅 패널은 아직 사용할 수 없습니다."), this);
    line->setObjectName(QStringLiteral("noteChatPanelUnavailable"));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    column->addWidget(line, 1);
}

void NoteChatPanelStub::requestClose() const
{
    // The close action is optional: an empty std::function would throw when called, so without one
    // the request does nothing.
    if (inputs_.onClose)
        inputs_.onClose();
}

} // namespace vantorel::notes
