#pragma once

#include "common/sources/reference_panel.h"
#include "features/notes/models/note_reference.h"

#include <QJsonArray>
#include <QList>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::common {

// The side panel of the notes an answer used ("참조된 노트"): a card per note
// with its title, likes, a preview of its text, its author and date. A card
// opens the note's preview.
class NoteReferencesPanel : public ReferencePanel {
    Q_OBJECT
public:
    NoteReferencesPanel(state::ProviderContainer& container, QList<notes::NoteReference> notes,
                        std::function<void()> onClose, QWidget* parent = nullptr);

    // The texts of the content's text insertions joined, every run of line
    // breaks one space, trimmed; empty for content it cannot read.
    static QString contentPreview(const QJsonArray& content);

private:
    QWidget* noteCard(const notes::NoteReference& note);
    QWidget* authorRow(const QString& creatorId, QWidget* card);

    state::ProviderContainer& container_;
};

} // namespace vantorel::common
