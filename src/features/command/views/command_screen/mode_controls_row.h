#pragma once

#include <QWidget>

class QHBoxLayout;
class QSpacerItem;
class QToolButton;

namespace vantorel::command {

class ChatControls;
class CommandScreenState;
class PublicPrivateToggle;

// The command screen's mode icons (web, note, space) with the scope switch
// while note mode is on; under 200 pixels wide it is compact: 8-pixel gaps
// (else 16) and no scope switch. Taps go to the screen's controls.
class ModeControlsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactBelow = 200;

    ModeControlsRow(CommandScreenState& state, ChatControls& controls, QWidget* parent = nullptr);

    bool isCompact() const { return compact_; }
    QToolButton* webButton() const { return web_; }
    QToolButton* noteButton() const { return note_; }
    QToolButton* spaceButton() const { return space_; }
    PublicPrivateToggle* scopeSwitch() const { return scope_; }
    // The gap between the icons now.
    int gap() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    CommandScreenState& state_;
    ChatControls& controls_;
    bool compact_ = false;
    QHBoxLayout* row_;
    QToolButton* web_;
    QToolButton* note_;
    QToolButton* space_;
    QSpacerItem* gapAfterWeb_;
    QSpacerItem* gapBeforeSpace_;
    QWidget* scopeGap_;
    PublicPrivateToggle* scope_;
};

} // namespace vantorel::command
