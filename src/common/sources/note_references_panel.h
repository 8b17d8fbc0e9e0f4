#pragma once

#include "common/sources/reference_panel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vantorel::common {

// One note an answer used, as its card shows it; `open` is what a tap on the
// card does (`from` is the panel).
struct ReferencedNote {
    QString title;
    QJsonArray content;
    QString creatorId;
    QDateTime createdAt;
    int likesCount = 0;
    std::function<void(QWidget* from)> open;
};

// The author of a card as the host reads it: still loading, unreadable, or
// the profile's name and picture.
struct NoteAuthor {
    bool loading = true;
    bool failed = false;
    QString name;
    std::optional<QString> picture;
};
// Calls `show` with the author of `creatorId` now and on every change while
// `owner` lives: the host knows where profiles come from.
using NoteAuthorWatch =
    std::function<void(const QString& creatorId, QWidget* owner, std::function<void(const NoteAuthor&)> show)>;

// The side panel of the notes an answer used ("참조된 노트"): a card per note
// with its title, likes, a preview of its text, its author and date.
class NoteReferencesPanel : public ReferencePanel {
    Q_OBJECT
public:
    NoteReferencesPanel(QList<ReferencedNote> notes, NoteAuthorWatch watchAuthor, std::function<void()> onClose,
                        QWidget* parent = nullptr);

    // The texts of the content's text insertions joined, every run of line
    // breaks one space, trimmed; empty for content it cannot read.
    static QString contentPreview(const QJsonArray& content);

private:
    QWidget* noteCard(const ReferencedNote& note);
    QWidget* authorRow(const QString& creatorId, QWidget* card);

    NoteAuthorWatch watchAuthor_;
};

} // namespace vantorel::common
