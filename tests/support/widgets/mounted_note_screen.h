#pragma once

// A window with a snack-bar host around one notes screen, started and shown
// (header only: the binaries that use it link the application).

#include "features/notes/views/note_screen.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QVBoxLayout>
#include <memory>

namespace vantorel::testing {

struct MountedNoteScreen {
    std::unique_ptr<SnackBarRecorder> window;
    notes::NoteScreen* screen = nullptr;

    QStringList messages() const
    {
        QStringList all;
        for (const auto& s : window->shown)
            all << s.message;
        return all;
    }
};

inline MountedNoteScreen mountNoteScreen(state::ProviderContainer& container, QSize size = {1280, 800},
                                         notes::NoteScreenOptions options = {})
{
    MountedNoteScreen m;
    m.window = std::make_unique<SnackBarRecorder>();
    auto* layout = new QVBoxLayout(m.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m.screen = new notes::NoteScreen(container, m.window.get(), options);
    layout->addWidget(m.screen);
    m.window->resize(size);
    m.window->show();
    waitFor([&] { return m.screen->isStarted(); }, 15000);
    return m;
}

} // namespace vantorel::testing
