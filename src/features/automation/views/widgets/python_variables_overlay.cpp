/*
 * Shows the variables of a Python session in a floating panel and links that panel to code that
 * holds only a controller. A refresh runs a listing snippet through the injected runner, parses
 * the printed JSON array into variables_ and calls rebuild, which derives the display from
 * sessionActive_, variables_, loading_ and expanded_. Changes to those four end in rebuild instead
 * of touching widgets on their own. Controller and overlay point at each other through QPointers,
 * and setController keeps both ends in step. The refresh is a coroutine, so the overlay can be
 * destroyed while it waits.
 */
#include "features/automation/views/widgets/python_variables_overlay.h"

#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/log.h"
#include "core/error_text.h"
#include "features/automation/services/loop_program.h"
#include "features/automation/views/automation_style.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

// Completes at once when no overlay is attached; otherwise it ends when the overlay's own refresh
// does.
QCoro::Task<> PythonVariablesController::refreshVariables()
{
    vlog::info("🔄 Controller: refreshVariables called, state attached: ", !overlay_.isNull());
    if (overlay_)
        co_await overlay_->refreshVariables();
}

void PythonVariablesController::clearVariables()
{
    vlog::info("🧹 Controller: clearVariables called, state attached: ", !overlay_.isNull());
    if (overlay_)
        overlay_->clearVariables();
}

// The flag is passed on, not kept: an overlay attached later starts with the value its own
// constructor was given.
void PythonVariablesController::setSessionActive(bool active)
{
    if (overlay_)
        overlay_->setSessionActive(active);
}

// One overlay is held at a time: the last one attached gets the calls, and an earlier one is not
// told.
void PythonVariablesController::attach(PythonVariablesOverlay* overlay) { overlay_ = overlay; }

// Only the overlay now held can let go. If a second overlay attached itself before the first was
// destroyed, the first one's detach finds a different pointer and leaves the second in place.
void PythonVariablesController::detach(PythonVariablesOverlay* overlay)
{
    if (overlay_ == overlay)
        overlay_ = nullptr;
}

PythonVariablesOverlay::PythonVariablesOverlay(CodeRunner runner, bool sessionActive,
                                               PythonVariablesController* controller, QWidget* parent)
    : QFrame(parent), runner_(std::move(runner)), sessionActive_(sessionActive)
{
    setObjectName(QStringLiteral("pythonVariablesOverlay"));
    setMaximumSize(style::overlayMaxWidth, style::overlayMaxHeight);
    // The object name in the selector keeps background and border to this frame; a bare
    // declaration would reach the child widgets too.
    setStyleSheet(QStringLiteral("#pythonVariablesOverlay { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(style::css(Qt::black, 0.8), style::css(style::grey600)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("variablesHeader"));
    header_->setStyleSheet(
        QStringLiteral("#variablesHeader { background: %1; border-top-left-radius: 8px; border-top-right-radius: 8px; }")
            .arg(style::css(style::grey800, 0.9)));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(8, 8, 8, 8);
    auto* icon = new QLabel(header_);
    common::icons::setLabelIcon(icon, common::icons::material::code, 16, style::blue);
    auto* title = new QLabel(QStringLiteral("Python Variables"), header_);
    title->setStyleSheet(QStringLiteral("background: transparent; color: white; font-size: 12px; font-weight: bold;"));
    spinner_ = new common::CustomLoadingIndicator(12, style::blue, header_);
    spinner_->hide();
    toggle_ = new QToolButton(header_);
    toggle_->setObjectName(QStringLiteral("variablesToggle"));
    toggle_->setAutoRaise(true);
    toggle_->setStyleSheet(QStringLiteral("color: white; border: none;"));
    connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(spinner_);
    row->addSpacing(8);
    row->addWidget(toggle_);
    column->addWidget(header_);

    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("variablesBody"));
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setMaximumHeight(style::overlayBodyMaxHeight);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->viewport()->setAutoFillBackground(false);
    body_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(body_);
    content->setObjectName(QStringLiteral("variablesList"));
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(8, 8, 8, 8);
    list_->setSpacing(6);
    // The content already has its layout here, as QScrollArea needs when it takes over a widget.
    body_->setWidget(content);
    column->addWidget(body_);

    // These calls come last because rebuild uses spinner_, toggle_, body_ and list_, which have no
    // value until the code above sets them.
    setController(controller);
    rebuild();
}

PythonVariablesOverlay::~PythonVariablesOverlay()
{
    if (controller_)
        controller_->detach(this);
}

// Detaches from the old controller before attaching to the new one, so the old one stops
// forwarding here. Null only detaches, and passing the same controller again changes nothing.
void PythonVariablesOverlay::setController(PythonVariablesController* controller)
{
    if (controller_ == controller)
        return;
    if (controller_)
        controller_->detach(this);
    controller_ = controller;
    if (controller_)
        controller_->attach(this);
}

void PythonVariablesOverlay::setSessionActive(bool active)
{
    // Only the change from active to inactive drops the list. Both branches lead to one rebuild,
    // since clearVariables reaches it through setVariables.
    const bool ended = sessionActive_ && !active;
    sessionActive_ = active;
    if (ended)
        clearVariables();
    else
        rebuild();
}

void PythonVariablesOverlay::setExpanded(bool expanded)
{
    expanded_ = expanded;
    rebuild();
}

void PythonVariablesOverlay::clearVariables() { setVariables({}); }

void PythonVariablesOverlay::setVariables(QList<Variable> variables)
{
    variables_ = std::move(variables);
    rebuild();
}

// A call made while another is loading returns at once without waiting for that result, and a call
// without an active session empties the list instead of running code. If the run throws a
// std::exception, prints nothing or prints something other than a JSON array, the variables
// already listed stay.
QCoro::Task<> PythonVariablesOverlay::refreshVariables()
{
    vlog::info("🔄 Overlay: refreshVariables");
    if (loading_)
        co_return;
    if (!sessionActive_) {
        clearVariables();
        co_return;
    }
    // The overlay may be deleted during the wait, so after co_await no member is touched until
    // self has been checked.
    QPointer<PythonVariablesOverlay> self(this);
    loading_ = true;
    // Turns the spinner on. The panel is visible only with variables listed, so a first load shows
    // nothing until it ends.
    rebuild();
    QString output;
    try {
        const QString listing = variablesListingSnippet();
        const RunResult result = co_await runner_(listing);
        output = result.output;
    } catch (const std::exception& e) {
        vlog::warn("Error refreshing variables: ", errorText(e));
    }
    if (!self)
        co_return;
    if (!output.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(output.trimmed().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            vlog::warn("Failed to parse variables JSON: ", error.errorString());
        } else {
            QList<Variable> listed;
            for (const QJsonValue& value : document.array()) {
                // The entry {"name":"x","type":"int","value":"3"} becomes x, int, 3. All three
                // fields must be JSON strings: a numeric 3 would be read as empty text, and an
                // element that is not an object gives three empty fields.
                const QJsonObject entry = value.toObject();
                listed.append({entry.value(QStringLiteral("name")).toString(),
                               entry.value(QStringLiteral("type")).toString(),
                               entry.value(QStringLiteral("value")).toString()});
            }
            QStringList names;
            for (const Variable& v : listed)
                names.append(v.name);
            vlog::info("📊 Variables parsed: ", names.join(QStringLiteral(", ")));
            variables_ = std::move(listed);
        }
    }
    loading_ = false;
    rebuild();
}

// Brings every widget in line with the current state and recreates all rows, so no pointer to a
// row may be kept across a call.
void PythonVariablesOverlay::rebuild()
{
    const bool shown = sessionActive_ && !variables_.isEmpty();
    setVisible(shown);
    spinner_->setVisible(loading_);
    toggle_->setIcon(common::icons::icon(expanded_ ? common::icons::material::expandLess : common::icons::material::expandMore,
                                         Qt::white));
    toggle_->setIconSize(QSize(16, 16));
    body_->setVisible(expanded_);
    // takeAt hands over the item, so both it and its widget are deleted here. The closing stretch
    // is taken too; it has no widget, and deleting null does nothing.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Variable& v : variables_) {
        auto* entry = new QFrame(body_->widget());
        entry->setObjectName(QStringLiteral("variableEntry"));
        entry->setStyleSheet(QStringLiteral("#variableEntry { background: %1; border: 0.5px solid %2; border-radius: 4px; }")
                                 .arg(style::css(style::grey900, 0.5), style::css(style::grey700)));
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        auto* name = new QLabel(v.name, entry);
        name->setObjectName(QStringLiteral("variableName"));
        name->setStyleSheet(QStringLiteral("background: transparent; color: %1; font-size: 11px; font-weight: 600;").arg(style::css(style::lightBlue)));
        auto* type = new QLabel(QStringLiteral("(") + v.type + QStringLiteral(")"), entry);
        type->setObjectName(QStringLiteral("variableType"));
        type->setStyleSheet(QStringLiteral("background: transparent; color: %1; font-size: 10px; font-style: italic;").arg(style::css(style::grey400)));
        titleRow->addWidget(name);
        titleRow->addWidget(type);
        titleRow->addStretch(1);
        column->addLayout(titleRow);
        auto* value = new QLabel(entry);
        value->setObjectName(QStringLiteral("variableValue"));
        value->setStyleSheet(QStringLiteral("background: transparent; color: white; font-family: monospace; font-size: 10px;"));
        value->setWordWrap(true);
        // At most three lines, the last cut with an ellipsis.
        QStringList lines = v.value.split(QLatin1Char('\n'));
        // Lines are counted by the breaks in the value, before word wrap. With a limit of three,
        // "a\nb\nc\nd" splits into four and is shown as a, b and "c…".
        if (lines.size() > style::overlayValueLines) {
            lines = lines.mid(0, style::overlayValueLines);
            lines.last() += QStringLiteral("…");
        }
        value->setText(lines.join(QLatin1Char('\n')));
        column->addWidget(value);
        list_->addWidget(entry);
        // A layout counts a hidden widget as empty, so the row must be shown before the size hint
        // below is read.
        entry->show();
    }
    list_->addStretch(1);
    // As tall as the list, up to the body's limit; beyond it the list scrolls.
    list_->activate();
    // Sets minimum and maximum height alike, replacing the limit from the constructor, so it is
    // worked out afresh on each rebuild.
    body_->setFixedHeight(std::min(list_->sizeHint().height(), style::overlayBodyMaxHeight));
    // Must follow the changes to the body: collapsed, the body takes no room and the panel shrinks
    // to its header.
    adjustSize();
}

} // namespace vantorel::automation
