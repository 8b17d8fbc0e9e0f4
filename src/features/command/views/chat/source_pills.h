#pragma once

#include "common/ai_services/chat_response.h"
#include "common/theme/app_icons.h"
#include "features/notes/view_models/note_view_model.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>


namespace vantorel::command {

class ChatEntry;

// One source pill under an answer: corner radius 20, filled with the colour
// at 10 %, bordered with it at 30 %, a 12-px icon in the colour, a 6-px gap
// and the label (11 px, medium) in the colour at 80 %. The whole pill is the button.
class SourcePill : public QAbstractButton {
    Q_OBJECT
public:
    SourcePill(const QColor& color, const common::icons::Glyph& icon, const QString& label, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor color_;
    common::icons::Glyph icon_;
    bool hovered_ = false;
};

// What the two shared pills open.
struct SharedPillActions {
    std::function<void(const notes::ChatResponseWithNotes&)> openNotes;
    std::function<void(const common::ai::ChatResponse&)> openSources;
};

// The wrapping row of source pills under an answer, 8 px apart both ways.
class SourcePillRow : public QWidget {
    Q_OBJECT
public:
    explicit SourcePillRow(QWidget* parent = nullptr);

    // A pill at the end of the row; a click calls onTap.
    SourcePill* addPill(const QColor& color, const common::icons::Glyph& icon, const QString& label,
                        std::function<void()> onTap);
    // The shared pills of `entry`: "참조된 노트 N개" when its "noteData" holds a
    // note, "출처 확인하기" when its "urlData" holds a cited or searched page.
    void addSharedPills(const ChatEntry& entry, SharedPillActions actions);
    int pillCount() const;
};

// Whether `entry` gets the note pill / the sources pill.
bool hasReferencedNotes(const ChatEntry& entry);
bool hasWebSources(const ChatEntry& entry);
// "참조된 노트 " + N + "개".
QString referencedNotesLabel(int count);

} // namespace vantorel::command
