#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QPropertyAnimation;
class QScrollArea;

namespace vantorel::notes {

// One entry of the slash menu.
struct SlashCommand {
    QString title;
    QString command;
};

// The thirteen commands in their order (formatting 0-2 and 8-12, inserts 3-7).
const std::array<SlashCommand, 13>& slashCommands();
bool isFormattingSlashCommand(const QString& command);

// The menu that "/" opens: a dark card of all thirteen commands, 250 px wide
// and at most 300 px high, driven by the arrows, Enter and Escape (presses
// only: repeats and releases do nothing) or by the pointer. It holds the
// keyboard focus while shown, so typing does not reach the editor.
class SlashCommandMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 250;
    static constexpr int maxHeight = 300;
    static constexpr int rowHeight = 48;
    static constexpr int scrollMs = 200;

    explicit SlashCommandMenu(QWidget* parent);

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    // The scroll offset of the list (its 48 px slots in a 300 px view).
    int scrollOffset() const;
    int scrollTarget() const { return scrollTarget_; }
    // The pointer is over a row: it selects that row when it moved there (in
    // global coordinates), so the keyboard's choice holds until the mouse moves.
    void pointerOver(int index, const QPointF& globalPosition);

signals:
    void commandChosen(QString command);
    void dismissed(); // Escape: the "/" stays

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scrollToSelected();

    int selected_ = 0;
    int scrollTarget_ = 0;
    QPointF pointer_;
    QScrollArea* scroll_;
    QList<QWidget*> rows_;
    QPropertyAnimation* scrollAnimation_;
};

} // namespace vantorel::notes
