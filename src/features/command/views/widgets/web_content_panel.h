#pragma once

#include "features/command/view_models/web_content_panel_state.h"

#include <QCoroTask>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The panel of web pages picked as context for chat questions, drawn dark:
// its header row (close or collapse, title, web search) and, once its content
// shows, the chosen results with their ticks, the delete control of the
// ticked ones and a button opening each in the browser, or an empty state.
// Collapsed, only the expand button. The host hands in new inputs with setInputs().
class WebContentPanel : public QWidget {
    Q_OBJECT
public:
    using Inputs = WebContentPanelState::Inputs;
    WebContentPanel(state::ProviderContainer& container, Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    WebContentPanelState& state() { return *state_; }

    // The search button: the web search dialog, then the chosen results' pages.
    QCoro::Task<> search();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* buildList();
    QWidget* buildRow(const common::web::WebResultEntry& entry, bool checked);
    int headerWidth() const;
    void showExtractionFailureDialog(const ExtractionFailures& failures);

    state::ProviderContainer& container_;
    WebContentPanelState* state_;
    QHBoxLayout* header_;
    QWidget* headerContent_ = nullptr;
    QVBoxLayout* body_;
    QWidget* bodyContent_ = nullptr;
    int builtWidth_ = 0;
};

} // namespace vantorel::command
