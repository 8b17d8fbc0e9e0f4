#pragma once

#include "features/command/view_models/web_content_panel_state.h"

#include <QCoroTask>
#include <QWidget>

class QHBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The panel of web pages picked as context for chat questions: its header
// row (close or collapse, title, web search) over its state, or, collapsed,
// only the expand button. The host hands in new inputs with setInputs().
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
    int headerWidth() const;
    void showExtractionFailureDialog(const ExtractionFailures& failures);

    state::ProviderContainer& container_;
    WebContentPanelState* state_;
    QHBoxLayout* header_;
    QWidget* headerContent_ = nullptr;
    int builtWidth_ = 0;
};

} // namespace vantorel::command
