#pragma once

#include <QCoroTask>
#include <QWidget>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// The notes workspace, the page of "/notes". Until the editor arrives it
// holds no open note: it publishes its save callback, which then has nothing to save.
class NoteScreen : public QWidget {
    Q_OBJECT
public:
    NoteScreen(state::ProviderContainer& container, bool flag, QWidget* parent = nullptr);
    ~NoteScreen() override;

private:
    // Saves the open note; a failure is logged and never reaches the caller.
    QCoro::Task<> saveNoteWrapper();

    bool flag_;
};

} // namespace vantorel::notes
