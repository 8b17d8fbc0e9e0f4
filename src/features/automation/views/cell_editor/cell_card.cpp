/*
 * Builds the widget for one cell and keeps it in step with a shared CodeCell. Typing and the mode
 * menu write straight into the cell, while the buttons call the panel's actions with the cell's
 * pointer. State flows back only through refresh, which the panel calls after creating the card
 * and after changing the cell. The drag handle sends the card's address as mime data, which the
 * panel's list matches against its own cards on a drop.
 */
#include "features/automation/views/cell_editor/cell_card.h"

#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/cell_editor/code_cell_output.h"
#include "features/automation/views/cell_editor/code_editor.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;


namespace {

// Starts a drag of its card at once when pressed.
class DragHandle : public QLabel {
public:
    DragHandle(CellCard* card) : QLabel(card), card_(card)
    {
        setObjectName(QStringLiteral("cellDragHandle"));
        setCursor(Qt::OpenHandCursor);
        icons::setLabelIcon(this, style::glyphs::dragIndicator, 18, style::grey400);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Other buttons start no drag.
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(card_);
        auto* data = new QMimeData;
        // The address travels as decimal text and has a meaning only inside this process.
        // CellList::dropEvent compares it with the addresses of its cards and does not turn it
        // back into a pointer.
        data->setData(QString::fromLatin1(cellMimeType), QByteArray::number(quintptr(card_)));
        drag->setMimeData(data);
        // The drag picture is the card itself, at most 400 pixels wide: a card of 900 is shrunk to
        // 400, one of 300 keeps its width.
        drag->setPixmap(card_->grab().scaledToWidth(std::min(400, card_->width())));
        // Blocks in its own event loop until the drop is over, so the card must outlive this call.
        drag->exec(Qt::MoveAction);
    }

private:
    CellCard* card_;
};

QToolButton* iconButton(QWidget* parent, const QString& name, const QString& tip, common::icons::Glyph glyph,
                        const QColor& color)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(icons::icon(glyph, color, style::grey700));
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

// The cell must not be null, and the five actions must be set, because the buttons call them
// without a check and an empty std::function throws. Texts, badge and button visibility stay unset
// until the first refresh.
CellCard::CellCard(CodeCellPtr cell, CellCardActions actions, QWidget* parent)
    : QFrame(parent), cell_(std::move(cell)), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("cellCard"));
    setStyleSheet(QStringLiteral("QFrame#cellCard { background: %1; border-radius: 8px; } QLabel { color: white; }")
                      .arg(style::css(style::grey800)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    handle_ = new DragHandle(this);
    header->addWidget(handle_);
    number_ = new QLabel(this);
    number_->setObjectName(QStringLiteral("cellNumber"));
    header->addWidget(number_);
    mode_ = new QToolButton(this);
    mode_->setObjectName(QStringLiteral("cellMode"));
    mode_->setToolTip(QStringLiteral("Change execution mode"));
    mode_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(mode_);
    QAction* inlineMode = menu->addAction(QStringLiteral("Inline session"));
    QAction* detachedMode = menu->addAction(QStringLiteral("Detached process"));
    connect(inlineMode, &QAction::triggered, this, [this] {
        // The mode is stored before the action runs, because the panel answers by refreshing the
        // card, and refresh reads the mode from the cell.
        cell_->executionMode = PythonExecutionMode::Inline;
        actions_.modeChanged(cell_.get());
    });
    connect(detachedMode, &QAction::triggered, this, [this] {
        cell_->executionMode = PythonExecutionMode::Subprocess;
        actions_.modeChanged(cell_.get());
    });
    mode_->setMenu(menu);
    header->addWidget(mode_);
    header->addStretch();
    lastRun_ = new QLabel(this);
    lastRun_->setObjectName(QStringLiteral("cellLastRun"));
    lastRun_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(style::css(style::grey400)));
    header->addWidget(lastRun_);
    stopDetached_ = iconButton(this, QStringLiteral("stopDetached"), QStringLiteral("Stop detached process"),
                               style::glyphs::stop, style::red);
    header->addWidget(stopDetached_);
    spinner_ = new common::CustomLoadingIndicator(16, Qt::white, this);
    header->addWidget(spinner_);
    stopInline_ = iconButton(this, QStringLiteral("stopInline"), QStringLiteral("Stop execution"), style::glyphs::stop,
                             style::grey400);
    header->addWidget(stopInline_);
    run_ = iconButton(this, QStringLiteral("runCell"), QStringLiteral("Run Cell"), style::glyphs::playArrow,
                      style::green);
    header->addWidget(run_);
    delete_ = iconButton(this, QStringLiteral("deleteCell"), QStringLiteral("Delete Cell"), icons::material::deleteIcon,
                         style::grey400);
    header->addWidget(delete_);
    column->addLayout(header);

    editor_ = new CodeEditor(cell_->code, this);
    editor_->setObjectName(QStringLiteral("cellEditor"));
    // Connected after the editor got its first text, so only later changes are written back. Since
    // the cell follows each edit, running and saving can read the code from the cell without
    // asking the editor.
    connect(editor_, &CodeEditor::textChanged, this, [this] { cell_->code = editor_->toPlainText(); });
    column->addWidget(editor_);
    output_ = new EnhancedCodeCellOutput(this);
    column->addWidget(output_);

    connect(run_, &QToolButton::clicked, this, [this] { actions_.run(cell_.get()); });
    connect(stopInline_, &QToolButton::clicked, this, [this] { actions_.stopInline(cell_.get()); });
    connect(stopDetached_, &QToolButton::clicked, this, [this] { actions_.stopDetached(cell_.get()); });
    connect(delete_, &QToolButton::clicked, this, [this] { actions_.remove(cell_.get()); });
}

// Takes a zero-based index, so index 2 shows as "Cell 3". It reads everything else from the cell,
// so it can be called again at any time after a change.
void CellCard::refresh(int index, bool canDelete, bool hasDetachedRun)
{
    number_->setText(QStringLiteral("Cell %1").arg(index + 1));
    const bool detached = cell_->executionMode == PythonExecutionMode::Subprocess;
    mode_->setText(detached ? QStringLiteral("Detached") : QStringLiteral("Inline"));
    mode_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 4px; "
                                        "padding: 1px 8px; font-size: 11px; } QToolButton::menu-indicator { width: 0; }")
                             .arg(style::css(detached ? style::purple : style::blueGrey)));
    // A cell that has not finished a run has no time to show.
    lastRun_->setVisible(cell_->executedAt.has_value());
    if (cell_->executedAt)
        lastRun_->setText(QStringLiteral("Last run: ") + cell_->executedAt->toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    const bool running = cell_->isRunning;
    // While a cell runs, one of the two stop buttons shows: the detached one if the panel holds a
    // process entry for it, otherwise the inline one. Run is hidden meanwhile, so the card can't
    // start a second run over the first.
    stopDetached_->setVisible(running && hasDetachedRun);
    stopInline_->setVisible(running && !hasDetachedRun);
    spinner_->setVisible(running);
    run_->setVisible(!running);
    delete_->setEnabled(canDelete);
    // Passed on even when both are empty, as that is what hides the box.
    output_->setContent(cell_->output, cell_->error, index + 1);
}

} // namespace vantorel::automation
