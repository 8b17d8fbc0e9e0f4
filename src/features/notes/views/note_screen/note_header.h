#pragma once

#include "core/state/async_value.h"
#include "features/notes/models/merge_request_model.h"
#include "features/notes/models/note_model.h"

#include <QScrollArea>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

class NoteMemberStrip;
class NoteSharingPill;

// The header's sizes for the width W it is given.
struct NoteHeaderMetrics {
    qreal scale = 1.0;        // W / 1200 within 0.85..1
    qreal spacing = 24;       // 24·scale within 12..24
    qreal caption = 14;       // 14·scale within 12..14
    qreal name = 13;          // 13·scale within 11..13
    qreal avatar = 32;        // 32·scale within 28..32
    qreal margin = 30;        // 40·scale − 10, left and right
    qreal publisherWidth = 0; // W·0.1 within 60..180, at most

    static NoteHeaderMetrics forWidth(qreal width);
    bool operator==(const NoteHeaderMetrics&) const = default;
};

// The row above an open note's editor: for a shared note its publisher, date,
// contributors (the distinct creators of its merged requests), likes (with
// the like action) and quotes, their space kept for a private one; then, for
// the note's creator, the sharing-type selector and the member strip of a
// members-only note. It scrolls sideways when narrower than its content.
class NoteHeader : public QScrollArea {
    Q_OBJECT
public:
    explicit NoteHeader(state::ProviderContainer& container, QWidget* parent = nullptr);

    // The open note and the signed-in user; rebuilt only when what it shows changed.
    void setNote(const std::optional<NoteModel>& note, const QString& userId);
    const NoteHeaderMetrics& metrics() const { return metrics_; }

    // The distinct creators of the merged requests, in list order.
    static QStringList contributorsOf(const QList<MergeRequestModel>& requests);

    NoteSharingPill* sharingPill() const { return pill_; }
    NoteMemberStrip* memberStrip() const { return strip_; }

signals:
    void likeTapped();
    void sharingTypeChosen(SharingType type);
    void membersTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* publisherBlock(QWidget* parent);
    QWidget* dateBlock(QWidget* parent);
    QWidget* contributorBlock(QWidget* parent);
    void fillContributors(QWidget* chipSlot, QWidget* avatarSlot, const state::AsyncValue<QList<MergeRequestModel>>& value);
    QWidget* statsBlock(QWidget* parent);
    QWidget* visibilityBlock(QWidget* parent);
    QWidget* caption(const QString& text, QWidget* parent) const;
    QWidget* divider(qreal gap, QWidget* parent) const;
    QString key() const;

    state::ProviderContainer& container_;
    std::optional<NoteModel> note_;
    QString userId_;
    NoteHeaderMetrics metrics_;
    QString builtKey_;
    NoteSharingPill* pill_ = nullptr;
    NoteMemberStrip* strip_ = nullptr;
};

} // namespace vantorel::notes
