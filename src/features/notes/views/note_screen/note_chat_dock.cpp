/*
 * Hosts the note chat panel either in a fixed-width column on a wide window or in a modal bottom
 * sheet on a narrow one, and moves it between them. Toggling, divider drags and new inputs change
 * stored state and emit changed; layout reads that state and makes, sizes, shows or removes the
 * docked parts. The sheet is made outside layout, handles its own dragging and reports its end
 * through closed, which onSheetClosed turns back into flags. Those flags keep a close by the user
 * apart from one caused by the window growing wide.
 */
#include "features/notes/views/note_screen/note_chat_dock.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/view_models/note_screen_state.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/drag_divider.h"
#include "features/notes/views/note_screen/note_screen_metrics.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr int sheetCornerRadius = 20;
constexpr int gripAreaHeight = 24;

// The sheet's near-black ground with its rounded top corners.
class SheetGround : public QWidget {
public:
    explicit SheetGround(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("chatBottomSheetBody")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The path runs 20 px past the bottom edge, so the lower rounded corners are clipped away
        // and only the top two show.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, sheetCornerRadius), sheetCornerRadius, sheetCornerRadius);
        p.fillPath(path, colors::grey900);
        // The bar spans y 10 to 14, the middle of the 24 px grip area. The grip widget over it
        // paints nothing, so the bar shows through.
        p.fillRect(QRectF((width() - 40) / 2.0, 10, 40, 4), colors::grey600);
    }
};

} // namespace

// The bottom sheet.

ChatBottomSheet::ChatBottomSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatBottomSheet"));
    sheet_ = new SheetGround(this);
    auto* column = new QVBoxLayout(sheet_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    grip_ = new QWidget(sheet_);
    grip_->setObjectName(QStringLiteral("chatBottomSheetGrip"));
    grip_->setFixedHeight(gripAreaHeight);
    grip_->setCursor(Qt::SizeVerCursor);
    grip_->installEventFilter(this);
    column->addWidget(grip_);
}

void ChatBottomSheet::setPanel(QWidget* panel)
{
    if (panel_)
        panel_->deleteLater();
    panel_ = panel;
    if (panel)
        static_cast<QVBoxLayout*>(sheet_->layout())->addWidget(panel, 1);
}

// Works in shares of the layer's height: at 1000 px, dragging down 100 px takes 0.85 to 0.75.
// dragExtent_ is capped at 0.95 but has no lower bound, while extent_ stops at 0.3. Another 500 px
// gives 0.25 against 0.3, and place and endDrag both go by that difference.
void ChatBottomSheet::dragBy(double dy)
{
    // The height is a divisor below, so a layer without one ignores the drag.
    if (height() <= 0)
        return;
    dragExtent_ = std::min(maxExtent, dragExtent_ - dy / height());
    extent_ = std::max(minExtent, dragExtent_);
    place();
}

void ChatBottomSheet::endDrag()
{
    // Dragged down past its least height: the sheet goes, as a swipe would take it.
    if (dragExtent_ < minExtent) {
        dismiss();
        return;
    }
    dragExtent_ = extent_;
    place();
}

// The grip, a tap on the dimmed layer, the panel's close action and the dock's switch to docking
// all end here, and dismissed_ lets closed go out once. Deletion is deferred because the call can
// come from an event handler of the sheet or of its panel.
void ChatBottomSheet::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    hide();
    emit closed();
    deleteLater();
}

void ChatBottomSheet::place()
{
    // Below its least height the sheet follows the pointer down, as it is about to go.
    const double shown = std::max(0.0, dragExtent_ < minExtent ? dragExtent_ : extent_);
    const int h = int(height() * shown);
    sheet_->setGeometry(0, height() - h, width(), h);
}

void ChatBottomSheet::resizeEvent(QResizeEvent*) { place(); }

void ChatBottomSheet::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), common::palette::notesSheetScrim);
}

void ChatBottomSheet::mousePressEvent(QMouseEvent* event)
{
    // A tap on the dimmed layer above the sheet closes it.
    if (!sheet_->geometry().contains(event->position().toPoint()))
        dismiss();
}

// Handles the grip's mouse events on its behalf and consumes them. Global y is used because the
// grip moves with the sheet, so a position relative to it would shift during the drag.
bool ChatBottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grip_) {
        if (event->type() == QEvent::MouseButtonPress) {
            lastY_ = static_cast<QMouseEvent*>(event)->globalPosition().y();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            const double y = static_cast<QMouseEvent*>(event)->globalPosition().y();
            dragBy(y - lastY_);
            lastY_ = y;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            endDrag();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The dock.

NoteChatDock::NoteChatDock(NoteScreen& screen, NoteScreenState& state, QWidget* rowParent)
    : QObject(&screen), screen_(screen), state_(state)
{
    // The 2 px strip left of the docked panel, a grip at its middle; dragging it sets the panel's width.
    divider_ = new DragDivider(QStringLiteral("chatPanelDivider"), true, [this](double dx) { dragDivider(dx); }, rowParent);
    divider_->setFixedWidth(metrics::dividerWidth);
    divider_->hide();
    dockedHost_ = new QWidget(rowParent);
    dockedHost_->setObjectName(QStringLiteral("dockedChatPanel"));
    dockedHost_->setAttribute(Qt::WA_StyledBackground);
    dockedHost_->setStyleSheet(QStringLiteral("#dockedChatPanel { background: %1; }").arg(colors::grey900.name()));
    auto* column = new QVBoxLayout(dockedHost_);
    column->setContentsMargins(0, 0, 0, 0);
    dockedHost_->hide();

    welcomeButton_ = new QToolButton(&screen);
    welcomeButton_->setObjectName(QStringLiteral("startAiChatButton"));
    welcomeButton_->setToolTip(QStringLiteral("Start AI chat"));
    welcomeButton_->setIcon(icons::icon(icons::material::chat, Qt::white));
    welcomeButton_->setIconSize({20, 20});
    welcomeButton_->setFixedSize(40, 40);
    welcomeButton_->setCursor(Qt::PointingHandCursor);
    welcomeButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                                      .arg(colors::grey900.name()));
    welcomeButton_->hide();
    connect(welcomeButton_, &QToolButton::clicked, this, &NoteChatDock::toggleCommentsPanel);

    // The docked panel follows the open note, the shown PDF and the document.
    connect(&state, &NoteScreenState::changed, this, &NoteChatDock::refreshPanels);
    connect(&state, &NoteScreenState::controllerReplaced, this, &NoteChatDock::refreshPanels);
}

// The value stored by the last layout; a divider drag shows here only after the next one.
double NoteChatDock::dockedWidth() const
{
    return dockedWidth_;
}

QWidget* NoteChatDock::panel() const
{
    if (sheet_)
        return sheet_->panel();
    return dockedPanel_;
}

NoteChatPanelInputs NoteChatDock::inputs(std::function<void()> onClose) const
{
    NoteChatPanelInputs in;
    if (const auto note = state_.openNote())
        in.noteId = note->id;
    if (state_.showsPdfViewer())
        in.pdfId = state_.selectedPdfId();
    in.onClose = std::move(onClose);
    in.editorController = state_.controller();
    return in;
}

// Falls back to the stub both when no factory is set and when the factory returns null. The
// factory receives a copy of the inputs, so they are still whole when the stub takes them.
QWidget* NoteChatDock::makePanel(std::function<void()> onClose, QWidget* parent) const
{
    const NoteChatPanelFactory factory = state_.container().read(noteChatPanelFactoryProvider);
    NoteChatPanelInputs in = inputs(std::move(onClose));
    QWidget* panel = factory ? factory(in, parent) : nullptr;
    return panel ? panel : new NoteChatPanelStub(std::move(in), parent);
}

// On a wide window this only flips the flag and signals; layout does the actual docking or
// removal. On a narrow one it can only open, as closing belongs to the sheet.
void NoteChatDock::toggleCommentsPanel()
{
    if (!metrics::isNarrow(screen_.width())) {
        isChatPanelOpen_ = !isChatPanelOpen_;
        emit changed();
        return;
    }
    if (!isChatPanelOpen_)
        openBottomSheet();
}

void NoteChatDock::openBottomSheet()
{
    if (isChatInBottomSheet_)
        return;
    // The flags are set before the panel is built and changed is emitted last, so listeners find
    // the sheet already in place.
    screen_.closeDrawer();
    isChatInBottomSheet_ = true;
    isChatPanelOpen_ = true;
    auto* sheet = new ChatBottomSheet(&screen_);
    sheet_ = sheet;
    // The guarded pointer makes a late close request harmless once the sheet has been deleted.
    sheet->setPanel(makePanel([sheet = QPointer<ChatBottomSheet>(sheet)] {
        if (sheet)
            sheet->dismiss();
    }, sheet->sheet()));
    connect(sheet, &ChatBottomSheet::closed, this, &NoteChatDock::onSheetClosed);
    sheet->setGeometry(screen_.rect());
    sheet->show();
    sheet->raise();
    emit changed();
}

// A close by the user also ends the open state. During a switch to docking, isClosingBottomSheet_
// is set, so the panel counts as still open and stays in the column.
void NoteChatDock::onSheetClosed()
{
    isChatInBottomSheet_ = false;
    if (!isClosingBottomSheet_)
        isChatPanelOpen_ = false;
    isClosingBottomSheet_ = false;
    emit changed();
}

void NoteChatDock::dragDivider(double dx)
{
    // upperBound_ comes from the last layout, so the limit matches the window and sidebar widths
    // seen then.
    chatPanelWidth_ = metrics::dragChatPanel(chatPanelWidth_, dx, upperBound_);
    emit changed();
}

// First detects a crossing of the narrow limit, then derives docking from the flags, and last
// places the sheet and the welcome button. The crossing test must precede the update of
// lastScreenWidth_, or old and new width would be equal.
void NoteChatDock::layout(int windowWidth, double sidebarWidth, bool welcomeShown)
{
    const bool narrow = metrics::isNarrow(windowWidth);
    // lastScreenWidth_ starts at -1, so the first layout never counts as a crossing.
    if (isChatPanelOpen_ && lastScreenWidth_ >= 0) {
        if (!metrics::isNarrow(lastScreenWidth_) && narrow && !isChatInBottomSheet_) {
            // Opening the sheet emits changed, so it waits until this layout has finished. The
            // state is tested again because the panel may have been closed or moved meanwhile.
            QTimer::singleShot(0, this, [this] {
                if (isChatPanelOpen_ && !isChatInBottomSheet_)
                    openBottomSheet();
            });
        } else if (metrics::isNarrow(lastScreenWidth_) && !narrow && isChatInBottomSheet_) {
            vlog::info("🔄 BottomSheet → Row 전환 시도");
            // Clearing this flag now lets the same pass dock the panel, while the sheet is
            // dismissed afterwards. Going from 500 to 800 px thus shows the column at once.
            isChatInBottomSheet_ = false;
            isClosingBottomSheet_ = true;
            QTimer::singleShot(0, this, [this] {
                vlog::info("✅ BottomSheet 닫기 실행 (자동 전환)");
                if (sheet_) {
                    sheet_->dismiss();
                    vlog::info("BottomSheet closed: the chat panel continues docked");
                } else {
                    // With the sheet already gone no closed signal will follow, so the mark is
                    // cleared here.
                    isClosingBottomSheet_ = false;
                }
            });
        }
    }
    lastScreenWidth_ = windowWidth;

    upperBound_ = metrics::chatPanelUpperBound(windowWidth, sidebarWidth);
    const bool docked = isChatPanelOpen_ && !narrow && !isChatInBottomSheet_;
    dockedWidth_ = docked ? metrics::dockedChatPanelWidth(chatPanelWidth_, windowWidth, sidebarWidth) : 0;
    if (docked) {
        dockedHost_->setFixedWidth(int(dockedWidth_));
        // The panel is made only when missing, so it survives further layouts. The values stored
        // with it are what refreshPanels compares against.
        if (!dockedPanel_) {
            dockedPanel_ = makePanel([this] { toggleCommentsPanel(); }, dockedHost_);
            dockedHost_->layout()->addWidget(dockedPanel_);
            shownNoteId_ = state_.openNote() ? state_.openNote()->id : std::nullopt;
            shownPdfId_ = state_.showsPdfViewer() ? state_.selectedPdfId() : std::nullopt;
            shownController_ = state_.controller();
        }
    } else if (dockedPanel_) {
        // Deferred, as the close may have started in the panel's own button. The pointer is
        // cleared at once so that a later layout makes a fresh panel.
        dockedPanel_->deleteLater();
        dockedPanel_ = nullptr;
    }
    divider_->setVisible(docked);
    dockedHost_->setVisible(docked);

    if (sheet_) {
        sheet_->setGeometry(screen_.rect());
        sheet_->raise();
    }
    welcomeButton_->setVisible(welcomeShown && !isChatPanelOpen_);
    if (welcomeButton_->isVisible()) {
        // Keeps 8 px from the right and 24 px from the bottom: on a 1000 by 800 screen the 40 px
        // button lands at (952, 736).
        welcomeButton_->move(screen_.width() - 8 - welcomeButton_->width(),
                             screen_.height() - 24 - welcomeButton_->height());
        welcomeButton_->raise();
    }
}

void NoteChatDock::refreshPanels()
{
    if (!dockedPanel_)
        return;
    const std::optional<QString> noteId = state_.openNote() ? state_.openNote()->id : std::nullopt;
    const std::optional<QString> pdfId = state_.showsPdfViewer() ? state_.selectedPdfId() : std::nullopt;
    // The state can signal for unrelated changes, and without this test each one would disturb the
    // panel.
    if (noteId == shownNoteId_ && pdfId == shownPdfId_ && state_.controller() == shownController_)
        return;
    // The follower interface is separate from QWidget, so a dynamic cast finds out whether this
    // panel supports it. The new values are stored before the call, so a repeated signal during it
    // finds nothing to do.
    if (auto* follower = dynamic_cast<NoteChatPanelFollower*>(dockedPanel_.data())) {
        shownNoteId_ = noteId;
        shownPdfId_ = pdfId;
        shownController_ = state_.controller();
        follower->followInputs(noteId, pdfId, state_.controller());
        return;
    }
    // Made again with the new inputs at the next layout.
    dockedPanel_->deleteLater();
    dockedPanel_ = nullptr;
    emit changed();
}

} // namespace vantorel::notes
