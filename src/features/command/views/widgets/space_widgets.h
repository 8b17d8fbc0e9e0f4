#pragma once

#include "common/theme/app_icons.h"
#include "common/widgets/app_dialog.h"
#include "features/notes/models/note_model.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

// Pieces the space dialogs share: the add-content cards, the content rows,
// the video link dialog, the note picker and the confirmation dialog.
namespace vantorel::command {

// A frame that reports left taps (cards, rows, badges).
class TapFrame : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Runs `action` once on the next turn of the event loop, however often it
// is asked before then: views that rebuild on every change of what they watch.
class CoalescedCall {
public:
    CoalescedCall(QObject* owner, std::function<void()> action) : owner_(owner), action_(std::move(action)) {}
    void schedule();

private:
    QObject* owner_;
    std::function<void()> action_;
    bool pending_ = false;
};

// One add-content card (120 high): icon, title and subtitle; disabled it is dimmed and ignores taps.
class ContentCard : public QFrame {
    Q_OBJECT
public:
    ContentCard(common::icons::Glyph icon, const QString& title, const QString& subtitle, const QString& objectName,
                QWidget* parent = nullptr);
    void setCardEnabled(bool enabled);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();
    common::icons::Glyph icon_;
    QLabel* iconLabel_;
    QLabel* title_;
    QLabel* subtitle_;
    bool enabled_ = true;
};

// The three add-content cards side by side, 12 apart: files, video links, notes.
struct ContentCards {
    ContentCard* files;
    ContentCard* video;
    ContentCard* notes;
    QHBoxLayout* row;
};
ContentCards contentCards(const QString& namePrefix, common::icons::Glyph fileIcon);

// A row of a content list: the kind's icon in a tinted box, title over a
// second line, and a remove button (absent when `onRemove` is empty).
QFrame* contentRow(common::icons::Glyph icon, const QColor& color, const QString& title, const QString& subtitle,
                   std::function<void()> onRemove, const QString& objectName);

// "YouTube URL 추가": the trimmed link when "추가" is pressed on a non-empty
// field, else nothing. `kept` holds the field's text between openings:
// emptied by "추가", kept by "취소".
QCoro::Task<std::optional<QString>> askYouTubeUrl(QWidget* parent, QString* kept);

// A dark alert with a cancel and a confirm button; true only for confirm.
// The body is rich text (the callers escape the names they put in).
QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& body, const QString& cancelText,
                          const QString& confirmText, const QColor& confirmColor, const QString& objectName);

// "노트 선택": tiles of notes, tapped to choose or unchoose. Live, every tap is
// reported at once and "완료" closes; otherwise the choice is handed back by
// "<n>개 추가" (disabled "완료" while nothing is chosen).
class NotePickerDialog : public common::AppDialog {
    Q_OBJECT
public:
    enum class Mode { Live, Confirm };
    NotePickerDialog(QWidget* parent, Mode mode, QList<notes::NoteModel> notes, QList<notes::NoteModel> chosen,
                     bool loading = false);

    void setNotes(QList<notes::NoteModel> notes, bool loading);
    const QList<notes::NoteModel>& chosen() const { return chosen_; }
    void toggle(const notes::NoteModel& note);

signals:
    void toggled(const vantorel::notes::NoteModel& note);

private:
    void rebuild();
    bool isChosen(const notes::NoteModel& note) const;

    Mode mode_;
    QList<notes::NoteModel> notes_;
    QList<notes::NoteModel> chosen_;
    bool loading_;
    QLabel* badge_;
    QVBoxLayout* list_;
    QPushButton* confirm_ = nullptr;
};

// The signed-in user's own notes (none while signed out); throws what the read throws.
// Only these are offered: a note's text becomes searchable by whoever may read the space.
QCoro::Task<QList<notes::NoteModel>> loadOwnNotes(state::ProviderContainer& container);

// The creation time of a note as its first 16 characters, "YYYY-MM-DD HH:MM".
QString noteTimeText(const notes::NoteModel& note);

} // namespace vantorel::command
