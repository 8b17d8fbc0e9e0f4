/*
 * Builds the graph page and keeps it in step with the signed-in user, that user's note relations,
 * the host's items and the filters. The sign-in watch settles the user and starts a relations
 * watch for them; showRelations() then picks spinner, error text or graph. Changes of filter, tag
 * or input end in rebuild(), which generates the graph from inputs_, filters_ and relations_ and
 * hands it to the view when it was computed anew. The filter panel lies over the page outside the
 * layouts, so toggleFilters() and placePanel() position it by hand.
 */
#include "features/notes/views/graph/graph_view_screen.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "features/notes/views/widgets/dark_search_field.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/views/graph/force_graph_view.h"
#include "features/notes/views/graph/graph_style.h"
#include "features/notes/views/graph/tag_toggle_button.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

constexpr int tagToggleInset = 16;

// The parent owns the button. The glyph is white here; rebuild() later redraws the one on tune_ to
// show whether the panel is open.
QToolButton* iconButton(const icons::Glyph& glyph, int size, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icons::icon(glyph, Qt::white));
    button->setIconSize({size, size});
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Widgets come first and the sign-in watch last, because the watch leads into showRelations() and
// rebuild(), which use the stack, the view, the count labels and the tune button without null
// checks.
GraphViewScreen::GraphViewScreen(state::ProviderContainer& container, GraphInputs inputs, OpenItem onOpenItem,
                                 QWidget* parent)
    : QWidget(parent), container_(container), inputs_(std::move(inputs)), onOpenItem_(std::move(onOpenItem))
{
    setObjectName(QStringLiteral("graphViewScreen"));
    // A QWidget subclass does not paint its style sheet background by itself; this attribute makes
    // it do so. The #name selector keeps the rule off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#graphViewScreen { background: %1; }").arg(graphstyle::page.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("graphTopBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral("#graphTopBar { background: %1; }").arg(graphstyle::bar.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("Graph view"), bar);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px;"));
    barRow->addWidget(title, 1);
    tune_ = iconButton(icons::material::tune, 24, QStringLiteral("graphFilterToggle"), bar);
    connect(tune_, &QToolButton::clicked, this, &GraphViewScreen::toggleFilters);
    barRow->addWidget(tune_);
    column->addWidget(bar);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("graphBody"));
    column->addWidget(body, 1);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(body);
    bodyLayout->addWidget(stack_);

    spinner_ = new QWidget(stack_);
    auto* spinnerLayout = new QVBoxLayout(spinner_);
    spinnerLayout->addWidget(new common::CustomLoadingIndicator(32, QColor(Qt::white), spinner_), 0, Qt::AlignCenter);
    message_ = new QLabel(stack_);
    message_->setObjectName(QStringLiteral("graphError"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: white;"));
    graphArea_ = new QWidget(stack_);
    auto* areaLayout = new QVBoxLayout(graphArea_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    view_ = new ForceGraphView(layout_, graphArea_);
    areaLayout->addWidget(view_);
    connect(view_, &ForceGraphView::vertexTapped, this, &GraphViewScreen::tapped);
    // Escape only closes the panel; without the test it would also open a closed one.
    connect(view_, &ForceGraphView::escapePressed, this, [this] {
        if (showFilters_)
            toggleFilters();
    });
    stack_->addWidget(spinner_);
    stack_->addWidget(message_);
    stack_->addWidget(graphArea_);

    panel_ = buildPanel();
    panel_->setParent(body);
    panel_->hide();
    slide_ = new QPropertyAnimation(panel_, "pos", this);
    slide_->setDuration(graphstyle::slideMs);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);

    const auto signIn = [this](const state::AsyncValue<std::optional<backend::User>>& value) {
        // Two cases give no user: no value yet, and a value that holds none. Both end as an empty
        // id.
        const backend::User* user = value.valueOrNull() && *value.valueOrNull() ? &**value.valueOrNull() : nullptr;
        const std::optional<QString> id = user ? std::optional<QString>(user->id) : std::nullopt;
        // A repeated report of the same user keeps the running watch and the loaded relations.
        // Without a user there is no watch, so the code goes on and shows the spinner again.
        if (id == userId_ && relationsWatch_)
            return;
        userId_ = id;
        // relations_ is emptied along with the old watch so that rebuild() can't draw one user's
        // relations for another. relationsWatch_ is a QPointer and reads null after the delete,
        // which matters when nobody is signed in and no new object replaces it.
        delete relationsWatch_;
        relations_.reset();
        if (id) {
            relationsWatch_ = new QObject(this);
            // The callback drops its argument because showRelations() reads the current value
            // itself. That also serves the direct call below, when the relations may already be
            // there.
            container_.watch(noteRelationsProvider(*id), relationsWatch_, [this](const auto&) { showRelations(); });
        }
        showRelations();
    };
    // watch() returns the present value and calls back for later ones, so the same lambda handles
    // both.
    signIn(container_.watch(common::authStateProvider, this, signIn));
}

GraphViewScreen::~GraphViewScreen() = default;

// Creates the panel without a parent; the constructor puts it into the body. It also sets search_,
// the switches and the count labels, so it must run before the first rebuild().
QWidget* GraphViewScreen::buildPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("graphFilterPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(graphstyle::panelWidth);
    panel->setStyleSheet(QStringLiteral("#graphFilterPanel { background: %1; } QLabel { background: transparent; }")
                             .arg(graphstyle::panel.name()));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(16);
    // The shadow falls to the left, onto the graph, since the panel sits at the right edge.
    shadow->setOffset(-4, 0);
    shadow->setColor(common::palette::graphPanelShadow);
    panel->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(panel);
    header->setObjectName(QStringLiteral("graphFilterHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#graphFilterHeader { border-bottom: 1px solid %1; }").arg(graphstyle::panelLine.name()));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 8, 12);
    auto* title = new QLabel(QStringLiteral("Filters"), header);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    headerRow->addWidget(title, 1);
    QToolButton* refresh = iconButton(icons::material::refresh, 20, QStringLiteral("graphFilterRefresh"), header);
    QToolButton* close = iconButton(icons::material::close, 20, QStringLiteral("graphFilterClose"), header);
    headerRow->addWidget(refresh);
    headerRow->addWidget(close);
    column->addWidget(header);
    connect(close, &QToolButton::clicked, this, &GraphViewScreen::toggleFilters);

    auto* content = new QWidget(panel);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 16, 16, 16);
    contentLayout->setSpacing(12);
    search_ = darkSearchField(QStringLiteral("graphSearch"), QStringLiteral("Search..."), content,
                              {.background = graphstyle::field.name()});
    // textChanged also fires when code changes the text, which is why the refresh handler blocks
    // signals before it clears the field.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filters_.searchQuery = text;
        rebuild();
    });
    contentLayout->addWidget(search_);
    auto* section = new QLabel(QStringLiteral("Node Types"), content);
    // HexArgb keeps the colour's alpha, which a plain name() would drop.
    section->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 500;")
                               .arg(common::palette::graphMutedText.name(QColor::HexArgb)));
    contentLayout->addWidget(section);

    // field points to the flag in GraphFilters that the row switches. count is an output: it
    // receives the new label, which rebuild() fills. The label's object name derives from the
    // checkbox's, so graphShowNotes gives graphShowNotesCount.
    const auto toggleRow = [&](const QString& label, const icons::Glyph& glyph, const QColor& color, bool GraphFilters::*field,
                               const QString& name, QLabel*& count) {
        auto* row = new QWidget(content);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* icon = new QLabel(row);
        icons::setLabelIcon(icon, glyph, 16, color);
        auto* text = new QLabel(label, row);
        text->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
        count = new QLabel(row);
        count->setObjectName(name + QStringLiteral("Count"));
        count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey.name()));
        auto* toggle = new QCheckBox(row);
        toggle->setObjectName(name);
        // Set before the signal is connected. Otherwise the first row would call rebuild() while
        // the count labels of the later rows don't exist yet.
        toggle->setChecked(true);
        toggle->setStyleSheet(QStringLiteral(
            "QCheckBox::indicator { width: 34px; height: 18px; border-radius: 9px; background: %1; }"
            "QCheckBox::indicator:checked { background: %2; }").arg(graphstyle::switchTrackOff.name(), colors::blue.name()));
        // field is captured by value, because the slot runs long after toggleRow and its
        // parameters are gone.
        connect(toggle, &QCheckBox::toggled, this, [this, field](bool on) {
            filters_.*field = on;
            rebuild();
        });
        rowLayout->addWidget(icon);
        rowLayout->addWidget(text);
        // The count takes the spare width, which pushes the switch to the right edge.
        rowLayout->addWidget(count, 1);
        rowLayout->addWidget(toggle);
        contentLayout->addWidget(row);
        return toggle;
    };
    notesSwitch_ = toggleRow(QStringLiteral("Notes"), icons::material::note, colors::blue, &GraphFilters::showNotes,
                             QStringLiteral("graphShowNotes"), notesCount_);
    canvasesSwitch_ = toggleRow(QStringLiteral("Canvases"), icons::material::accountTree, colors::purple,
                                &GraphFilters::showCanvases, QStringLiteral("graphShowCanvases"), canvasesCount_);
    pdfsSwitch_ = toggleRow(QStringLiteral("PDFs"), icons::material::pictureAsPdf, colors::red, &GraphFilters::showPdfs,
                            QStringLiteral("graphShowPdfs"), pdfsCount_);
    contentLayout->addStretch(1);
    column->addWidget(content, 1);

    // Refresh: every type back on and the search emptied; the selected tag stays.
    connect(refresh, &QToolButton::clicked, this, [this] {
        // Blocked signals spare a rebuild() per control. The slots that normally update filters_
        // don't run then, so the flags and the query are set by hand and one rebuild() covers them
        // all.
        for (QCheckBox* toggle : {notesSwitch_, canvasesSwitch_, pdfsSwitch_}) {
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(true);
        }
        const QSignalBlocker quiet(search_);
        search_->clear();
        filters_.showNotes = filters_.showCanvases = filters_.showPdfs = true;
        filters_.searchQuery.clear();
        rebuild();
    });
    return panel;
}

// Before the relations arrive only the counts change; the new items are drawn once showRelations()
// has a list.
void GraphViewScreen::setInputs(GraphInputs inputs)
{
    inputs_ = std::move(inputs);
    rebuild();
}

void GraphViewScreen::showRelations()
{
    if (!userId_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    const state::AsyncValue<QList<NoteRelationModel>> value = container_.read(noteRelationsProvider(*userId_));
    // An error is tested before a value, so it takes the page even if a value is present too.
    // relations_ keeps its last list, and rebuild() can go on updating the hidden view.
    if (value.hasError()) {
        message_->setText(QStringLiteral("Error: ") + value.error()->message());
        stack_->setCurrentWidget(message_);
        return;
    }
    if (!value.hasValue()) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    relations_ = value.value();
    stack_->setCurrentWidget(graphArea_);
    rebuild();
}

void GraphViewScreen::rebuild()
{
    // The counts are the host's totals, so the filters don't change them, and they are set even
    // while the relations are still loading.
    notesCount_->setText(QString::number(inputs_.notes.size()));
    canvasesCount_->setText(QString::number(inputs_.canvases.size()));
    pdfsCount_->setText(QString::number(inputs_.pdfs.size()));
    tune_->setIcon(icons::icon(icons::material::tune, showFilters_ ? colors::blue : QColor(Qt::white)));
    if (!relations_)
        return;
    // The graph stays in graph_, and computations() tells whether generate() did new work.
    // Comparing it with the number last shown keeps the view from being handed the same graph
    // again, for instance when only the panel was opened and just the icon colour changes.
    const GraphDescription& graph = graph_.generate(inputs_, filters_, *relations_);
    if (graph_.computations() != shownComputation_) {
        shownComputation_ = graph_.computations();
        view_->setGraph(graph, graph.tagColorMap.isEmpty() ? graph.allTagColorMap : graph.tagColorMap);
    }
    // Without tags there is no toggle. The pointer must be reset after the delete, as the code
    // below and the next rebuild() test it.
    if (graph.allTagColorMap.isEmpty()) {
        delete tagToggle_;
        tagToggle_ = nullptr;
    } else if (tagToggle_) {
        tagToggle_->setTags(graph.allTagColorMap, filters_.selectedTag);
    } else {
        // The toggle is in graphArea_ but not in its layout, so it needs its own position and
        // size. It also needs show(), because a child added to a visible parent stays hidden.
        tagToggle_ = new TagToggleButton(graph.allTagColorMap, filters_.selectedTag,
                                         [this](std::optional<QString> tag) { setSelectedTag(std::move(tag)); }, graphArea_);
        tagToggle_->move(tagToggleInset, tagToggleInset);
        tagToggle_->adjustSize();
        tagToggle_->show();
    }
    // The toggle overlaps the view, so it has to stay above it in the stacking order.
    if (tagToggle_)
        tagToggle_->raise();
}

// An empty tag clears the selection.
void GraphViewScreen::setSelectedTag(std::optional<QString> tag)
{
    filters_.selectedTag = std::move(tag);
    rebuild();
}

// vertex.tag has two roles: on a vertex of type "tag" it is the tag, on others it is the id of the
// item to open.
void GraphViewScreen::tapped(const GraphVertex& vertex)
{
    if (vertex.type == QLatin1String("tag")) {
        // With "work" selected, tapping "work" gives nullopt and tapping "home" gives "home". An
        // empty selection equals no tag, so a first tap selects.
        setSelectedTag(filters_.selectedTag == vertex.tag ? std::nullopt : std::optional<QString>(vertex.tag));
        return;
    }
    if (!onOpenItem_)
        return;
    // The host's function and both strings are copied into the lambda, because opening is a
    // coroutine that may go on after this handler has returned.
    async::runDetached([open = onOpenItem_, id = vertex.tag, type = vertex.type]() -> QCoro::Task<> {
        co_await open(id, type);
    }, "opening an item of the graph");
}

void GraphViewScreen::toggleFilters()
{
    showFilters_ = !showFilters_;
    // A slide still running would go on moving the panel and override the placement below.
    slide_->stop();
    if (showFilters_) {
        placePanel();
        const QPoint rest = panel_->pos();
        // The rest position is taken anew on each opening, as the page may have been resized while
        // the panel was hidden. In a body 1000 wide, the panel of 300 rests at x = 700 and starts
        // at 1000, just past the right edge.
        slide_->setStartValue(rest + QPoint(graphstyle::panelWidth, 0));
        slide_->setEndValue(rest);
        // Moved out before show(), or the panel could flash at its rest position before the first
        // step.
        panel_->move(rest + QPoint(graphstyle::panelWidth, 0));
        panel_->show();
        panel_->raise();
        slide_->start();
    } else {
        panel_->hide(); // leaves at once, without a slide
        // The search field may have held the focus; the graph takes the keys back.
        view_->setFocus();
    }
    // No filter has changed; this call recolours the tune icon.
    rebuild();
}

void GraphViewScreen::placePanel()
{
    QWidget* body = panel_->parentWidget();
    panel_->setFixedHeight(body->height());
    panel_->move(body->width() - graphstyle::panelWidth, 0);
}

void GraphViewScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During a slide the animation sets the position, and a placement here would make the panel
    // jump.
    if (showFilters_ && slide_->state() != QAbstractAnimation::Running)
        placePanel();
}

} // namespace vantorel::notes
