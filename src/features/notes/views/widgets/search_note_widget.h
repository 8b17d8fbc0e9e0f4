#pragma once

#include "features/notes/models/note_model.h"

#include <QJsonArray>
#include <QList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

class ResizeHandle;

// The floating note search panel over the notes screen. It runs no query of
// its own: every change of the text goes to onSearch, and the host hands back
// the results with setNotes. The results can be narrowed by ownership; a row
// opens its note. Three invisible handles on the right edge, the bottom edge
// and the bottom-right corner resize it within 30 % to 90 % of the window.
// Esc closes it, Down moves into the results, Enter opens the chosen one.
class SearchNoteWidget : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(QString)> onSearch;
        std::function<void(QString)> onNoteSelected;
        std::function<void()> onClose;
    };

    // `query` is the host's text, shown again when the panel reopens; the
    // panel is a child of `parent` and sizes itself by parent's window.
    SearchNoteWidget(state::ProviderContainer& container, QString query, Callbacks callbacks, QList<NoteModel> notes,
                     QString currentUserId, QWidget* parent);

    void setNotes(QList<NoteModel> notes);
    // "All", "My Notes" or "Shared Notes".
    QString ownershipFilter() const;
    QList<NoteModel> filteredNotes() const;

    // The preview of a note's content: its text inserts joined, runs of line
    // breaks as one space, trimmed; empty for content that is not operations.
    static QString extractPlainText(const QJsonArray& content);
    // The preview as a row shows it: at most 80 characters, else 80 and "...".
    static QString previewText(const QJsonArray& content);

    static constexpr int edgeHandle = 5;
    static constexpr int edgeInset = 20;
    static constexpr int cornerHandle = 60;

    // The handles' drags, in pixels.
    void dragRightEdge(int dx);
    void dragBottomEdge(int dy);
    void dragCorner(QPoint delta);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildList();
    void open(int row);
    void clampSize(QSize size);
    QSize windowSize() const;

    state::ProviderContainer& container_;
    Callbacks callbacks_;
    QList<NoteModel> notes_;
    QString currentUserId_;
    QLineEdit* search_;
    QComboBox* filter_;
    QStackedWidget* results_;
    QListWidget* list_;
    QLabel* empty_;
    ResizeHandle* right_;
    ResizeHandle* bottom_;
    ResizeHandle* corner_;
};

// One drag handle of the panel; the corner one paints the grip.
class ResizeHandle : public QWidget {
    Q_OBJECT
public:
    enum Edge { right, bottom, corner };
    ResizeHandle(Edge edge, std::function<void(QPoint)> onDrag, QWidget* parent);

    Edge edge() const { return edge_; }
    bool hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Edge edge_;
    std::function<void(QPoint)> onDrag_;
    QPoint last_;
    bool hovered_ = false;
};

} // namespace vantorel::notes
