#pragma once

#include "features/notes/services/relation_graph.h"
#include "features/notes/views/graph/graph_layout.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QStackedWidget;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

class ForceGraphView;
class TagToggleButton;

// The graph of relations on a dark page: the force-directed graph of the
// workspace's notes, canvases and PDFs with their tags, a tag toggle at the top
// left, and a filter panel that slides in from the right. Clicking a tag vertex
// selects or clears that tag; clicking another vertex asks the host to open it.
class GraphViewScreen : public QWidget {
    Q_OBJECT
public:
    using OpenItem = std::function<QCoro::Task<>(QString itemId, QString type)>;

    GraphViewScreen(state::ProviderContainer& container, GraphInputs inputs, OpenItem onOpenItem,
                    QWidget* parent = nullptr);
    ~GraphViewScreen() override;

    // The host's items changed; the filters and positions stay.
    void setInputs(GraphInputs inputs);

    const GraphFilters& filters() const { return filters_; }
    void toggleFilters();
    void setSelectedTag(std::optional<QString> tag);

    ForceGraphView* graphView() const { return view_; }
    GraphLayout& layout() { return layout_; }
    const RelationGraph& relationGraph() const { return graph_; }
    QWidget* filterPanel() const { return panel_; }
    QPropertyAnimation* slideAnimation() const { return slide_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showRelations();
    void rebuild();
    void placePanel();
    QWidget* buildPanel();
    void tapped(const GraphVertex& vertex);

    state::ProviderContainer& container_;
    GraphInputs inputs_;
    OpenItem onOpenItem_;
    GraphFilters filters_;
    bool showFilters_ = false;
    std::optional<QList<NoteRelationModel>> relations_;
    std::optional<QString> userId_;
    QPointer<QObject> relationsWatch_;

    GraphLayout layout_;
    RelationGraph graph_;
    const GraphDescription* shown_ = nullptr;
    int shownComputation_ = -1;

    QToolButton* tune_;
    QStackedWidget* stack_;
    QLabel* message_;
    QWidget* spinner_;
    QWidget* graphArea_;
    ForceGraphView* view_;
    TagToggleButton* tagToggle_ = nullptr;
    QWidget* panel_;
    QPropertyAnimation* slide_;
    QLineEdit* search_;
    QCheckBox* notesSwitch_;
    QCheckBox* canvasesSwitch_;
    QCheckBox* pdfsSwitch_;
    QLabel* notesCount_;
    QLabel* canvasesCount_;
    QLabel* pdfsCount_;
};

} // namespace vantorel::notes
