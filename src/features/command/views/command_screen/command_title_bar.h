#pragma once

#include <QString>
#include <functional>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace vantorel::common {
class ElidedLabel;
}

namespace vantorel::command {

class CommandScreenState;

// The command screen's title bar (60 high): in a narrow window the menu
// button; unless the bar is under 300 wide, the model dropdown and a chat
// icon; the current room's title; unless it is under 300, the star.
class CommandTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactBelow = 300;

    CommandTitleBar(CommandScreenState& state, QWidget* parent = nullptr);

    // The narrow layout shows the menu button.
    void setNarrow(bool narrow);
    // The star at the bar's right end (the bar owns it).
    void setStar(QWidget* star);
    // The model dropdown's choice goes to `onModelChosen`.
    void setModelChosen(std::function<void(const QString&)> onModelChosen);

    bool isCompact() const { return compact_; }
    QString title() const;
    QComboBox* modelDropdown() const { return dropdown_; }

    // The title for the room list's state and the current room.
    static QString titleFor(const CommandScreenState& state);

signals:
    void menuRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    CommandScreenState& state_;
    bool narrow_ = false;
    bool compact_ = false;
    std::function<void(const QString&)> onModelChosen_;
    QToolButton* menu_;
    QWidget* menuGap_;
    QWidget* modelBox_;
    QComboBox* dropdown_;
    QWidget* chatIcon_;
    common::ElidedLabel* title_;
    QWidget* star_ = nullptr;
    QHBoxLayout* row_;
};

} // namespace vantorel::command
