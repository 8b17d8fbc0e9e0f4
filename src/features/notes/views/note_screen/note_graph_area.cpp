/*
 * Shows one page of a stack at a time: a spinner, a message or the graph, chosen in refresh from
 * the status of the screen state's graph data. The state's signals drive it: a load change picks
 * the page, leaving the graph view drops the graph, and removed relations ask for a reload. The
 * graph is created when there are first notes to show and then fed new inputs until it is dropped.
 */
#include "features/notes/views/note_screen/note_graph_area.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "features/notes/view_models/note_screen_state.h"
#include "features/notes/views/graph/graph_view_screen.h"

#include <QLabel>
#include <QStackedWidget>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace colors = common::themecolors;
namespace icons = common::icons;

NoteGraphArea::NoteGraphArea(NoteScreenState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("noteGraphArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    // Added first, so the stack starts on this page and keeps it until refresh picks another.
    loading_ = new QWidget(stack_);
    auto* centre = new QVBoxLayout(loading_);
    auto* spinner = new common::CustomLoadingIndicator(24, std::nullopt, loading_);
    spinner->setObjectName(QStringLiteral("graphLoading"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(loading_);
    messagePage_ = messagePage(messageIcon_, message_);
    stack_->addWidget(messagePage_);

    connect(&state, &NoteScreenState::graphLoadChanged, this, &NoteGraphArea::refresh);
    // The graph goes with the graph view (its layout runs while it exists); the next one starts afresh.
    connect(&state, &NoteScreenState::changed, this, [this] {
        // deleteLater lets graph code that may still be running finish first; the null pointer
        // makes the next refresh build a new graph.
        if (!state_.isGraphView() && graph_) {
            graph_->deleteLater();
            graph_ = nullptr;
        }
    });
    // Saves that removed relations: the related notes again, and a fresh graph.
    connect(&state, &NoteScreenState::graphDataChanged, this, [this] {
        if (state_.isGraphView())
            state_.reloadGraphData();
    });
}

// Creates the page and hands its two labels back through the reference parameters, so refresh can
// fill them for both the error and the empty case. The caller adds the page to the stack.
QWidget* NoteGraphArea::messagePage(QLabel*& icon, QLabel*& text)
{
    auto* page = new QWidget(stack_);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    icon = new QLabel(page);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    text = new QLabel(page);
    text->setObjectName(QStringLiteral("graphMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch();
    return page;
}

void NoteGraphArea::refresh()
{
    if (!state_.isGraphView())
        return;
    using Status = NoteScreenState::GraphData::Status;
    const NoteScreenState::GraphData& data = state_.graphData();
    // Starts the first load and leaves the page as it is; a later graphLoadChanged brings refresh
    // back with the new status. Returning here keeps this run from going on with data the reload
    // may have changed.
    if (data.status == Status::idle) {
        state_.reloadGraphData();
        return;
    }
    if (data.status == Status::loading) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (data.status == Status::failed) {
        icons::setLabelIcon(messageIcon_, icons::material::errorOutline, 48, colors::red);
        message_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(colors::red.name()));
        message_->setText(QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다:\n") + data.error);
        stack_->setCurrentWidget(messagePage_);
        return;
    }
    // An existing graph is only covered by the message, as by the spinner, and is used again once
    // notes arrive in the same generation.
    if (data.notes.isEmpty()) {
        icons::setLabelIcon(messageIcon_, icons::material::accountTree, 48, colors::grey);
        message_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(colors::grey.name()));
        message_->setText(QStringLiteral("노트 관계를 시각화할 데이터가 없습니다.\n"
                                         "새로운 노트를 작성하거나 노트 간 관계를 만들어보세요."));
        stack_->setCurrentWidget(messagePage_);
        return;
    }
    // The graph's key: a generation of removed relations starts a fresh graph.
    if (graph_ && graphGeneration_ != state_.graphDataGeneration()) {
        graph_->deleteLater();
        graph_ = nullptr;
    }
    if (!graph_) {
        graphGeneration_ = state_.graphDataGeneration();
        // Made empty, shown and laid out, then handed its items: the graph's
        // vertices start spread over the area the view really has.
        graph_ = new GraphViewScreen(state_.container(), GraphInputs{},
                                     [state = QPointer<NoteScreenState>(&state_)](QString id, QString type) -> QCoro::Task<> {
                                         // The QPointer turns a call made after the state is gone
                                         // into a no-op.
                                         if (state)
                                             co_await state->openGraphItem(std::move(id), std::move(type));
                                     },
                                     stack_);
        graph_->setObjectName(QStringLiteral("graphViewScreen"));
        stack_->addWidget(graph_);
        stack_->setCurrentWidget(graph_);
        // Delivers the pending layout requests of all widgets now. Left to the event loop, they
        // would run only after setInputs below, too late for the starting positions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // Reached by a new and a kept graph alike; the kept one may still be behind the spinner or the
    // message, so it is also brought to the front again.
    graph_->setInputs(state_.graphInputs());
    stack_->setCurrentWidget(graph_);
}

} // namespace vantorel::notes
