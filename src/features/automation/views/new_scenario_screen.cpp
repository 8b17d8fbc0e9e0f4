/*
 * Wires the scenario workspace together: it builds the app bar, the canvas and the floating
 * panels, and turns their signals into edits of one node graph and runs of one Python session. An
 * edit changes the graph under rootNode_ or the positions beside it, then redraws the canvas;
 * refreshAppBar() and layoutBody() recompute buttons and geometry from the current state, so both
 * can be called again at any time. The cell editor and the variables overlay run code through the
 * same global session in python_, while runner_ executes the whole scenario. Work that would
 * destroy or rebuild the widget sending an event is queued to run after it. Longer tasks are
 * detached coroutines.
 */
#include "features/automation/views/new_scenario_screen.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/toggle_switch.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/automation/services/py_installer_service.h"
#include "features/automation/services/python_file_drop.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/services/scenario_runner.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/canvas/add_options_dialog.h"
#include "features/automation/views/canvas/scenario_canvas.h"
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"
#include "features/automation/views/library/server_script_browser_panel.h"
#include "features/automation/views/library/unified_script_preview_dialog.h"
#include "features/automation/views/templates/template_browser_dialog.h"
#include "features/automation/views/templates/template_save_dialog.h"
#include "features/automation/views/widgets/python_variables_overlay.h"
#include "features/automation/views/widgets/scenario_dialogs.h"
#include "platform/preferences/preferences.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;
using namespace std::chrono_literals;

namespace {

// The lambda makes the Preferences object; the screen keeps its own shared pointer to it, because
// the Python service is built on the object behind that pointer.
const state::StateProvider<std::shared_ptr<platform::Preferences>> automationPreferencesProvider(
    [](state::Ref&) { return std::make_shared<platform::Preferences>(); });

// A fresh root is an empty scenario. The root itself is no script: templates are saved from the
// non-root nodes below it.
ScriptNodePtr newRoot() { return std::make_shared<ScriptNode>(QStringLiteral("root"), QStringLiteral("Root")); }

QPushButton* barButton(QWidget* parent, const QString& name, const QString& text, common::icons::Glyph glyph)
{
    auto* button = new QPushButton(icons::icon(glyph, Qt::white, style::grey600), text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

// The 4-pixel strip that resizes the side panel.
class PanelHandle : public QWidget {
public:
    PanelHandle(NewScenarioScreen* screen, QWidget* parent) : QWidget(parent), screen_(screen)
    {
        setObjectName(QStringLiteral("panelHandle"));
        setCursor(Qt::SplitHCursor);
        // A plain QWidget subclass paints no style sheet background without this attribute, so the
        // strip would be invisible.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: %1;").arg(style::css(style::grey700)));
    }

protected:
    // Global coordinates, because the handle moves under the mouse while it is dragged; positions
    // local to the handle would shift along with it.
    void mousePressEvent(QMouseEvent* event) override { last_ = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Each move sends only the step since the last event. From 700 to 690 and then 685 the
        // screen gets -10 and -5, and the panel grows by 15 in all, as far as its bounds allow.
        const double x = event->globalPosition().x();
        screen_->dragPanelHandle(x - last_);
        last_ = x;
    }

private:
    NewScenarioScreen* screen_;
    double last_ = 0;
};

// Catches a click anywhere outside the browser panel.
class Barrier : public QWidget {
public:
    Barrier(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("browserBarrier"));
    }

protected:
    // The event stops here, so a click that closes the browser doesn't also press a node or a
    // button beneath.
    void mousePressEvent(QMouseEvent*) override { onTap_(); }

private:
    std::function<void()> onTap_;
};

} // namespace

// The screen's messages and dialogs; the results button follows the runs.
class ScreenScenarioHost : public DialogScenarioHost {
public:
    ScreenScenarioHost(QWidget* screen, std::function<void()> onResults)
        : DialogScenarioHost(screen), onResults_(std::move(onResults))
    {
    }
    // Refreshing the whole app bar is enough: it asks the runner again whether there are results
    // to show.
    void resultsChanged() override { onResults_(); }

private:
    std::function<void()> onResults_;
};

NewScenarioScreen::NewScenarioScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), rootNode_(newRoot())
{
    setObjectName(QStringLiteral("NewScenarioScreen"));
    preferences_ = container_.read(automationPreferencesProvider);
    // The host comes first, then python_, then runner_, as each is built on the ones before it.
    // The callback touches app bar widgets, so it must not fire before buildAppBar() has run.
    host_ = std::make_unique<ScreenScenarioHost>(this, [this] { refreshAppBar(); });
    python_ = std::make_unique<ScenarioPython>(*host_, *preferences_, VirtualEnvironmentManager::instance(),
                                               PyInstallerService::instance());
    runner_ = std::make_unique<ScenarioRunner>(*host_, *python_);
    variables_ = new PythonVariablesController(this);
    python_->setVariablesController(variables_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildAppBar();
    column->addWidget(appBar_);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("scenarioBody"));
    column->addWidget(body_, 1);

    // Code typed into the overlay runs in the same global session as the editor's cells, so both
    // work on the same variables.
    overlay_ = new PythonVariablesOverlay(
        [this](QString code) { return python_->executePythonCodeInGlobalSession(code); }, python_->session().isActive(),
        variables_, body_);
    // The session can start or end by itself, without a button of this screen, so the overlay and
    // the editor's badge follow its signal.
    connect(&python_->session(), &PythonSession::activeChanged, this, [this](bool active) {
        overlay_->setSessionActive(active);
        if (panel_)
            panel_->refreshSessionBadge();
    });
    handle_ = new PanelHandle(this, body_);
    handle_->hide();
    // During the closing slide the barrier is still up while showBrowser_ is already false.
    // Without the test a second click in that time would open the browser again.
    barrier_ = new Barrier([this] {
        if (showBrowser_)
            toggleServerScriptBrowser();
    }, body_);
    barrier_->hide();
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(style::browserSlideMs);
    // The value is the browser's horizontal offset: forward slides it in to 0, backward slides it
    // out again. layoutBody() reads it at each step, so the animation moves no widget itself.
    slide_->setStartValue(style::browserSlideFrom);
    slide_->setEndValue(0.0);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { layoutBody(); });
    // Both directions end here. Only after a closing slide is showBrowser_ false, and only then
    // may the panel go; it has to live until then to be seen sliding out.
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        if (!showBrowser_ && browser_) {
            browser_->deleteLater();
            // Cleared at once, although the widget is deleted later: layoutBody() decides by this
            // pointer whether the barrier is shown.
            browser_ = nullptr;
            layoutBody(); // takes the click barrier off the canvas with the panel
        }
    });
    // Comes after the widgets and connections above, so that a change of the session during
    // start-up already has somewhere to be shown.
    python_->initState();
    refreshAppBar();
}

NewScenarioScreen::~NewScenarioScreen()
{
    // The editor's session callbacks call into python_ and runner_, so it can't be left to the
    // QWidget destructor, which deletes the children only after those members are gone.
    delete panel_; // its detached runs end before the session does
    panel_ = nullptr;
    python_->dispose();
}

std::optional<QString> NewScenarioScreen::signedInUser() const
{
    // Read at each call instead of kept, so a sign-in or sign-out while the screen is open counts
    // for the next action. An empty id becomes nullopt, and callers need no second test for it.
    const QString id = container_.read(common::signedInUserIdProvider);
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void NewScenarioScreen::buildAppBar()
{
    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("scenarioAppBar"));
    appBar_->setAttribute(Qt::WA_StyledBackground);
    appBar_->setFixedHeight(56);
    appBar_->setStyleSheet(QStringLiteral("QWidget#scenarioAppBar { background: %1; } QLabel { color: white; }"
                                          "QPushButton { color: white; padding: 6px 10px; border: none; }"
                                          "QPushButton:disabled { color: %2; }")
                               .arg(style::css(style::grey900), style::css(style::grey600)));
    auto* row = new QHBoxLayout(appBar_);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Build New Scenario"), appBar_);
    title->setObjectName(QStringLiteral("scenarioTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    row->addWidget(title);
    row->addStretch();

    secureBox_ = new QWidget(appBar_);
    auto* secureRow = new QHBoxLayout(secureBox_);
    secureRow->setContentsMargins(0, 0, 8, 0);
    secureIcon_ = new QLabel(secureBox_);
    secureLabel_ = new QLabel(QStringLiteral("보안망 모드"), secureBox_);
    secureSwitch_ = new common::ToggleSwitch(secureBox_);
    secureSwitch_->setActiveColor(style::green);
    secureSwitch_->setObjectName(QStringLiteral("secureModeSwitch"));
    secureRow->addWidget(secureIcon_);
    secureRow->addWidget(secureLabel_);
    secureRow->addWidget(secureSwitch_);
    row->addWidget(secureBox_);
    connect(secureSwitch_, &common::ToggleSwitch::clicked, this, [this](bool on) {
        // The screen may be closed while the switch-over is awaited. The QPointer is then null,
        // and nothing of the screen is touched afterwards.
        QPointer<NewScenarioScreen> self(this);
        async::runDetached(
            [self, this, on]() -> QCoro::Task<> {
                co_await python_->toggleSecureMode(on);
                if (self) {
                    refreshAppBar();
                    if (panel_)
                        panel_->refreshSessionBadge();
                }
            },
            "secure mode");
    });

    results_ = barButton(appBar_, QStringLiteral("resultsButton"), QStringLiteral("Results"), icons::material::description);
    loadTemplate_ = barButton(appBar_, QStringLiteral("loadTemplate"), QStringLiteral("Load Template"), icons::material::folder);
    saveTemplate_ = barButton(appBar_, QStringLiteral("saveTemplate"), QStringLiteral("Save Template"), icons::material::save);
    clear_ = barButton(appBar_, QStringLiteral("clearScenario"), QStringLiteral("Clear Scenario"), icons::material::clear);
    connect_ = barButton(appBar_, QStringLiteral("connectNodes"), QStringLiteral("Connect Nodes"), icons::material::link);
    restart_ = barButton(appBar_, QStringLiteral("restartSession"), QStringLiteral("Restart Session"), icons::material::refresh);
    resetEnv_ = barButton(appBar_, QStringLiteral("resetEnv"), QStringLiteral("Reset Env"), icons::material::settings);
    run_ = barButton(appBar_, QStringLiteral("runScenario"), QStringLiteral("Run"), style::glyphs::playArrow);
    for (QPushButton* button : {results_, loadTemplate_, saveTemplate_, clear_, connect_, restart_, resetEnv_, run_})
        row->addWidget(button);

    connect(results_, &QPushButton::clicked, this, [this] {
        // The dialog gets the results as they are now and a callback for clearing them. The
        // refresh after clearing hides the Results button, as hasResults() is what keeps it
        // visible.
        showScriptResults(this, runner_->scriptResults(), [this] {
            runner_->clearResults();
            refreshAppBar();
        });
    });
    connect(loadTemplate_, &QPushButton::clicked, this,
            [this] { async::runDetached([this] { return showTemplateBrowserDialog(); }, "template browser"); });
    connect(saveTemplate_, &QPushButton::clicked, this,
            [this] { async::runDetached([this] { return showTemplateSaveDialog(); }, "template save"); });
    connect(clear_, &QPushButton::clicked, this, &NewScenarioScreen::clearScenario);
    connect(connect_, &QPushButton::clicked, this, &NewScenarioScreen::toggleConnectionMode);
    connect(restart_, &QPushButton::clicked, this, [this] {
        async::runDetached([this] { return python_->restartGlobalPythonSession(); }, "restart session");
    });
    connect(resetEnv_, &QPushButton::clicked, this,
            [this] { async::runDetached([this] { return python_->resetPythonEnvironment(); }, "reset env"); });
    connect(run_, &QPushButton::clicked, this, [this] { async::runDetached([this] { return runScenario(); }, "run"); });
}

QCoro::Task<> NewScenarioScreen::runScenario()
{
    QPointer<NewScenarioScreen> self(this);
    // This copy holds the graph for the whole run. Clearing the scenario meanwhile puts a new root
    // into rootNode_, and the run goes on with the nodes it began with.
    const ScriptNodePtr root = rootNode_;
    // Blocks a second press right away; from then on refreshAppBar() sets the button from the
    // runner's own state.
    run_->setEnabled(false);
    co_await runner_->executeScripts(root);
    if (self)
        refreshAppBar();
}

void NewScenarioScreen::refreshAppBar()
{
    // Narrow windows drop most controls. Load Template, Restart Session and Run aren't touched
    // here and stay at every width.
    const bool wide = width() >= style::wideWindow;
    const bool secure = python_->useSecureMode();
    secureBox_->setVisible(wide);
    // The switch shows what python_ reports, not what was clicked, so after a mode change that
    // didn't take place it goes back to the real state.
    secureSwitch_->setChecked(secure);
    const QColor tone = secure ? style::green : style::grey;
    icons::setLabelIcon(secureIcon_, secure ? style::glyphs::security : style::glyphs::shield, 18, tone);
    secureLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(tone)));
    results_->setVisible(wide && runner_->hasResults());
    saveTemplate_->setVisible(wide);
    saveTemplate_->setEnabled(canSaveTemplate());
    // Clear is offered only for a loaded view-only template, the same case in which saving is
    // disabled.
    clear_->setVisible(wide && loadedTemplateShareLevel_ == QStringLiteral("view_only"));
    connect_->setVisible(wide);
    connect_->setText(isConnectionMode_ ? QStringLiteral("Exit Connect") : QStringLiteral("Connect Nodes"));
    connect_->setIcon(icons::icon(isConnectionMode_ ? icons::material::linkOff : icons::material::link, Qt::white));
    connect_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 6px; }")
                                .arg(style::css(isConnectionMode_ ? style::orange : style::grey700)));
    resetEnv_->setVisible(wide);
    run_->setEnabled(!runner_->isRunning());
}

// With no template loaded the optional is empty, which differs from any string, so a scenario
// built from scratch can be saved.
bool NewScenarioScreen::canSaveTemplate() const { return loadedTemplateShareLevel_ != QStringLiteral("view_only"); }

double NewScenarioScreen::customScriptPanelMaxWidth() const
{
    // At most four fifths of the screen, and never above the fixed limit. A 1200-pixel screen
    // gives 960 if the limit isn't lower.
    return std::min(0.8 * width(), double(style::panelMaxWidth));
}

double NewScenarioScreen::customScriptPanelWidth() const
{
    // Below 1125 pixels the bounds cross: the lower one wins.
    return std::max(double(style::panelMinWidth), std::min(panelWidth_, customScriptPanelMaxWidth()));
}

void NewScenarioScreen::dragPanelHandle(double dx)
{
    // The panel sits at the right edge, so dragging right makes it narrower: 1000 with dx = 30
    // becomes 970. It starts from the bounded width, not from panelWidth_, so that after the
    // window has shrunk the first step takes effect at once instead of using up the hidden excess.
    panelWidth_ = std::max(double(style::panelMinWidth), std::min(customScriptPanelWidth() - dx, customScriptPanelMaxWidth()));
    layoutBody();
}

void NewScenarioScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The canvas is built with the size of the window, which is settled only once the screen is
    // shown. Later shows find it in place and change nothing.
    ensureCanvas();
}

void NewScenarioScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width decides which app bar controls are visible, so the bar is refreshed as well as the
    // body.
    refreshAppBar();
    layoutBody();
}

void NewScenarioScreen::ensureCanvas()
{
    if (canvas_)
        return;
    CanvasCallbacks callbacks;
    // The callbacks receive shared pointers, so a node stays alive until a queued action on it has
    // run, even if the graph drops it first.
    callbacks.onNodeTap = [this](ScriptNodePtr node) { onNodeTap(node); };
    callbacks.onNodeDoubleTap = [](ScriptNodePtr) {};
    callbacks.onAddCustomScript = [this](ScriptNodePtr) { openCustomScriptPanel(); };
    callbacks.onViewCode = [this](ScriptNodePtr node) { showCustomScriptCodePreview(node); };
    callbacks.onEditScript = [this](ScriptNodePtr node) { openCustomScriptPanel(node); };
    callbacks.onRemoveNode = [this](ScriptNodePtr node) {
        // Out of the pressed button's own event: the canvas drops that node's view.
        QMetaObject::invokeMethod(this, [this, node] { removeNode(node); }, Qt::QueuedConnection);
    };
    callbacks.onAddSavedScript = [this](ScriptNodePtr) { toggleServerScriptBrowser(); };
    callbacks.onAddToEmpty = [this] {
        showAddOptionsDialog(this, [this] { openCustomScriptPanel(); }, [this] { toggleServerScriptBrowser(); });
    };
    callbacks.signedInUser = [this] { return signedInUser(); };
    const QSize windowSize = window()->size();
    canvas_ = new ScenarioCanvas(windowSize, nodePositions_, std::move(callbacks), body_);
    // The canvas may be created after the overlay and other children of the body, and a new child
    // lies on top; this puts it below them.
    canvas_->lower();
    connect(canvas_, &ScenarioCanvas::filesDropped, this, [this](const QStringList& paths) {
        async::runDetached([this, paths] { return handlePythonFileDrop(paths); }, "file drop");
    });
    canvas_->show();
    // The canvas needs its geometry and its nodes before the content can be centred. Centring
    // happens once, so a later show doesn't move the user's view.
    layoutBody();
    rebuildCanvas();
    if (!centred_) {
        centred_ = true;
        canvas_->centerContent(size());
    }
}

void NewScenarioScreen::rebuildCanvas()
{
    // Edits can arrive before the first show. They change only the graph then, and ensureCanvas()
    // draws it when the canvas is made.
    if (!canvas_)
        return;
    const std::optional<QString> source = connectionSource_ ? std::optional<QString>(connectionSource_->id) : std::nullopt;
    canvas_->rebuild(rootNode_, isConnectionMode_, source);
}

// Places everything in the body by hand, since the parts overlap and no Qt layout fits. The order
// of the raise() calls is the stacking order: overlay, handle, editor, barrier, browser. The
// barrier thus covers the editor and overlay too, and only the browser stays clickable above it.
void NewScenarioScreen::layoutBody()
{
    const int w = body_->width();
    const int h = body_->height();
    // A window narrower than the panel's least width shows the panel whole rather than its right part.
    const int panel = panel_ ? std::min(int(customScriptPanelWidth()), std::max(0, w - style::handleWidth)) : 0;
    // The canvas gives up the room of panel and handle instead of lying under them. In a
    // 1500-pixel body with a 900-pixel panel and the 4-pixel handle it keeps 596.
    const int margin = panel_ ? panel + style::handleWidth : 0;
    if (canvas_)
        canvas_->setGeometry(0, 0, std::max(0, w - margin), h);
    overlay_->move(16, 16);
    overlay_->raise();
    if (panel_) {
        handle_->setGeometry(w - panel - style::handleWidth, 0, style::handleWidth, h);
        handle_->show();
        handle_->raise();
        panel_->setGeometry(w - panel, 0, panel, h);
        panel_->raise();
    } else {
        handle_->hide();
    }
    if (browser_) {
        barrier_->setGeometry(0, 0, w, h);
        barrier_->show();
        barrier_->raise();
        // Sized from the whole screen, then limited. A width of 1600 gives 720, 2000 gives 900 and
        // is cut to 800, and 800 gives 360 and is raised to 400. The height is cut once more to
        // what the body has below the 20-pixel top gap, as the lower limit of 500 can exceed a
        // small window.
        const int bw = std::clamp(int(0.45 * width()), 400, 800);
        const int bh = std::clamp(int(0.8 * height()), 500, 1000);
        browser_->setGeometry(int(slide_->currentValue().toDouble()) + 20, 20, bw, std::min(bh, std::max(0, h - 20)));
        browser_->raise();
    } else {
        barrier_->hide();
    }
}

void NewScenarioScreen::closeEditorIfNodeLeft()
{
    // Gone, or replaced by another node under the same id.
    if (panel_ && editingNode_ && allNodesAsMap(rootNode_).byId.value(editingNode_->id) != editingNode_)
        closeCustomScriptPanel();
}

void NewScenarioScreen::removeNode(const ScriptNodePtr& node)
{
    // Takes the node's stored position along with it. The references cleared below must follow: a
    // connection can't start from a node that has left, nor can the editor save into one.
    removeNodeFromScenario(rootNode_, node, nodePositions_);
    if (connectionSource_ == node)
        connectionSource_.reset();
    if (canvas_) {
        // Without children the canvas has to switch to its empty state, which takes a full
        // rebuild. Otherwise only the lines between the remaining nodes need drawing again.
        if (rootNode_->children.isEmpty())
            rebuildCanvas();
        else
            canvas_->refreshConnections();
    }
    closeEditorIfNodeLeft();
}

void NewScenarioScreen::toggleConnectionMode()
{
    isConnectionMode_ = !isConnectionMode_;
    // A half-made connection is dropped both on entering and on leaving the mode, so the next
    // first tap always picks a new source.
    connectionSource_.reset();
    rebuildCanvas();
    refreshAppBar();
}

void NewScenarioScreen::onNodeTap(const ScriptNodePtr& node)
{
    if (!isConnectionMode_)
        return;
    // The first tap picks the source and the second the target. Tapping A, A, B ignores the
    // repeated A and connects A to B. The mode stays on, so the next tap starts another pair.
    if (!connectionSource_) {
        connectionSource_ = node;
        // Queued so that the canvas is rebuilt only after the tap's own event has returned, not
        // under the node view that is still handling it.
        QMetaObject::invokeMethod(this, [this] { rebuildCanvas(); }, Qt::QueuedConnection);
        return;
    }
    if (connectionSource_->id == node->id)
        return;
    // The source is copied before the member is cleared, since the queued call runs later and
    // needs it.
    const ScriptNodePtr source = connectionSource_;
    connectionSource_.reset();
    QMetaObject::invokeMethod(this, [this, source, node] { createConnection(source, node); }, Qt::QueuedConnection);
}

void NewScenarioScreen::createConnection(const ScriptNodePtr& source, const ScriptNodePtr& target)
{
    // Tested before either node is changed, so a refused connection leaves no half of itself
    // behind. The rebuild then takes the source mark off the canvas.
    if (wouldCreateCycle(rootNode_, *source, *target)) {
        common::showSnackBar(this, QStringLiteral("Cannot create connection: would create a cycle"),
                             common::SnackBarColor::red, 4s);
        rebuildCanvas();
        return;
    }
    // A link is kept at both ends, by id. Both lines are needed, or the graph would read
    // differently followed forwards and backwards.
    source->addConnection(target->id);
    target->addPreviousConnection(source->id);
    rebuildCanvas();
}

void NewScenarioScreen::openCustomScriptPanel(ScriptNodePtr editingNode)
{
    // Another node: a panel of its own, built from that node.
    if (panel_ && panel_->editingNode() == editingNode)
        return;
    // A panel can reach this line only if it belongs to another node. Asking for a new script
    // while a new one is open compares null with null above and keeps that panel with what was
    // typed.
    delete panel_;
    editingNode_ = editingNode;
    // The editor knows neither python_ nor runner_; it gets these functions instead. They capture
    // the screen, which is why the destructor deletes the panel first.
    CellSession session;
    session.execute = [this](QString code) { return python_->executePythonCodeInGlobalSession(code); };
    session.installPackages = [this](QString code) { return runner_->runPipCommand(code); };
    session.isActive = [this] { return python_->isExecutionActive(); };
    session.start = [this] { return python_->startExecution(); };
    session.clearVariables = [this] { return python_->clearSessionVariables(); };
    session.interrupt = [this] { python_->interruptInlineRun(); };
    // The close callback is queued, as closing deletes the panel and the panel is still running
    // its own code when it calls.
    panel_ = new CustomScriptEditPanel(
        container_, editingNode, [this](ScriptNodePtr node) { onCustomScriptSaved(node); },
        [this] { QMetaObject::invokeMethod(this, [this] { closeCustomScriptPanel(); }, Qt::QueuedConnection); },
        VirtualEnvironmentManager::instance(), std::move(session), python_->useSecureMode(), body_);
    panel_->show();
    layoutBody();
}

void NewScenarioScreen::closeCustomScriptPanel()
{
    // Saving and closing can both queue this call. The second one finds a null pointer, and
    // deleting null does nothing.
    delete panel_;
    panel_ = nullptr;
    editingNode_.reset();
    layoutBody();
}

void NewScenarioScreen::onCustomScriptSaved(const ScriptNodePtr& node)
{
    if (!editingNode_) {
        appendToScenario(rootNode_, node);
    } else {
        // The existing node is updated in place, not replaced. It keeps its id, and with it its
        // connections and its canvas position, and other holders of the pointer see the new cells.
        editingNode_->name = node->name;
        editingNode_->customScriptCells = node->customScriptCells;
        editingNode_->customScriptExecutionModes = node->customScriptExecutionModes;
    }
    rebuildCanvas();
    // Queued for the same reason as the close callback: the save comes from inside the panel that
    // is about to be deleted.
    QMetaObject::invokeMethod(this, [this] { closeCustomScriptPanel(); }, Qt::QueuedConnection);
}

void NewScenarioScreen::toggleServerScriptBrowser()
{
    showBrowser_ = !showBrowser_;
    if (showBrowser_) {
        // A browser that is still sliding out is reused, so opening it again in that moment makes
        // no second panel.
        if (!browser_) {
            browser_ = new ServerScriptBrowserPanel(container_, [this](ScriptNodePtr node) { addServerScriptToScenario(node); },
                                                    body_);
            browser_->show();
        }
        slide_->setDirection(QAbstractAnimation::Forward);
    } else {
        slide_->setDirection(QAbstractAnimation::Backward);
    }
    // On a running animation start() does nothing, and the new direction alone turns it round
    // where it is. Once stopped, it starts from the end that fits the direction.
    slide_->start();
    layoutBody();
}

void NewScenarioScreen::addServerScriptToScenario(const ScriptNodePtr& node)
{
    appendToScenario(rootNode_, node);
    // The browser closes after one script is added. The test keeps the toggle from opening it
    // again if it is already on its way out.
    if (showBrowser_)
        toggleServerScriptBrowser();
    rebuildCanvas();
    common::showSnackBar(this, QStringLiteral("Added \"") + node->name + QStringLiteral("\" to scenario"), 2s);
}

void NewScenarioScreen::showCustomScriptCodePreview(const ScriptNodePtr& node)
{
    // The callback holds the node by shared pointer, so it is still there when the edit button is
    // pressed, however long the dialog stays open.
    UnifiedScriptPreviewDialog::fromScriptNode(container_, this, signedInUser(),
                                               [this, node] { openCustomScriptPanel(node); }, *node)
        ->open();
}

void NewScenarioScreen::loadTemplateWithMetadata(const QString& shareLevel, const QList<ScriptNodePtr>& nodes)
{
    loadedTemplateShareLevel_ = shareLevel;
    loadTemplateNodes(nodes);
    // Comes last, as the share level set above decides whether Save is enabled and Clear is shown.
    refreshAppBar();
}

void NewScenarioScreen::loadTemplateNodes(const QList<ScriptNodePtr>& nodes)
{
    try {
        // The root object is kept and only emptied. Old positions go too, or a new node with an id
        // used before would appear at the old place.
        rootNode_->children.clear();
        nodePositions_.clear();
        for (const ScriptNodePtr& node : nodes) {
            appendToScenario(rootNode_, node);
            if (node->position)
                nodePositions_.insert(node->id, *node->position);
        }
        rebuildCanvas();
        // The editor closes if its node was among those replaced. A template loaded twice may
        // bring the same ids on new nodes, so the check compares pointers and not ids.
        closeEditorIfNodeLeft();
        common::showSnackBar(this, QStringLiteral("템플릿이 로드되었습니다. %1개 노드").arg(nodes.size()),
                             common::SnackBarColor::green, 4s);
    } catch (const std::exception& e) {
        common::showSnackBar(this, QStringLiteral("템플릿 로드 실패: ") + QString::fromUtf8(e.what()),
                             common::SnackBarColor::red, 4s);
    }
}

void NewScenarioScreen::clearScenario()
{
    auto* dialog = new common::AppDialog(this, QStringLiteral("Clear Scenario"));
    dialog->setObjectName(QStringLiteral("clearScenarioDialog"));
    dialog->setText(QStringLiteral("현재 Scenario를 초기화하시겠습니까?"));
    dialog->addButton(QStringLiteral("Cancel"), QStringLiteral("clearCancel"), common::AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("Clear"), QStringLiteral("clearConfirm"), common::AppDialog::Accept);
    // Only the confirm button is connected to the clearing; Cancel leaves the scenario as it is.
    connect(yes, &QPushButton::clicked, this, &NewScenarioScreen::performClearScenario);
    dialog->open();
}

void NewScenarioScreen::performClearScenario()
{
    // A new root instead of an emptied one, because a run in progress still walks the old one.
    rootNode_ = newRoot();
    nodePositions_.clear();
    loadedTemplateShareLevel_.reset();
    connectionSource_.reset();
    runner_->clearResults();
    rebuildCanvas();
    // Needs the new root in place: a node being edited isn't found there, so its editor closes. An
    // editor for a new script has no node yet and stays open.
    closeEditorIfNodeLeft();
    refreshAppBar();
    common::showSnackBar(this, QStringLiteral("Scenario cleared successfully"), common::SnackBarColor::green, 4s);
}

QList<ScriptNodePtr> NewScenarioScreen::nodesForTemplateSave()
{
    QList<ScriptNodePtr> nodes = allNonRootNodes(rootNode_);
    for (const ScriptNodePtr& node : nodes) {
        // Positions live in the map while the canvas is in use and are written into the nodes only
        // here. A node missing from the map keeps the position it already had.
        if (nodePositions_.contains(node->id))
            node->position = nodePositions_.value(node->id);
    }
    return nodes;
}

QCoro::Task<> NewScenarioScreen::showTemplateSaveDialog()
{
    QList<ScriptNodePtr> nodes = nodesForTemplateSave();
    if (nodes.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("저장할 노드가 없습니다. 먼저 스크립트를 추가해주세요."),
                             common::SnackBarColor::orange, 4s);
        co_return;
    }
    // The namespace is needed: inside this class the plain name finds the member function, which
    // takes no arguments.
    co_await automation::showTemplateSaveDialog(container_, this, nodes);
}

QCoro::Task<> NewScenarioScreen::showTemplateBrowserDialog()
{
    QPointer<NewScenarioScreen> self(this);
    const std::optional<TemplateLoadResult> result = co_await automation::showTemplateBrowserDialog(container_, this);
    // Without a result no template was chosen, and the present scenario stays untouched.
    if (!self || !result)
        co_return;
    loadTemplateWithMetadata(result->templateModel.shareLevel, result->nodes);
}

QCoro::Task<> NewScenarioScreen::handlePythonFileDrop(QStringList items)
{
    QPointer<NewScenarioScreen> self(this);
    const QStringList files = co_await collectPythonFilesFromDrop(items);
    // Collecting the files is awaited, and the screen can be gone by the time it is done.
    if (!self)
        co_return;
    if (files.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("No Python files found in the dropped items."), 4s);
        co_return;
    }
    const DropImport result = importPythonFiles(files, signedInUser());
    if (!result.nodes.isEmpty()) {
        for (const ScriptNodePtr& node : result.nodes)
            appendToScenario(rootNode_, node);
        rebuildCanvas();
    }
    // Shown even when no node came out of the import, so the user learns what became of the
    // dropped files.
    common::showSnackBar(this, dropImportMessage(result), 4s);
}

} // namespace vantorel::automation
