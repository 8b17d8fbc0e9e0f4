#pragma once

#include <QPointer>
#include <optional>
#include <QWidget>
#include <functional>

class QPropertyAnimation;

namespace vantorel::command {

// How long a side slot and the input box's offsets take to follow a change.
inline constexpr int slotAnimationMs = 400;

// One replaceable widget filling the layout of its host.
class ContentHolder {
public:
    explicit ContentHolder(QWidget* host);
    QWidget* get() const { return content_; }
    // Replaces the content (the host owns it; nullptr empties it); the old one is deleted.
    void set(QWidget* content);
    // Gives the content up without deleting it.
    QWidget* take();

private:
    QWidget* host_;
    QPointer<QWidget> content_;
};

// A column beside the chat whose width moves to its target over 400 ms
// (ease in and out); its content takes the width it has at each step.
class SideSlot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int slotWidth READ slotWidth WRITE setSlotWidth)
public:
    explicit SideSlot(QWidget* parent = nullptr);

    int slotWidth() const { return width_; }
    void setSlotWidth(int width);
    int targetWidth() const { return target_; }
    // Moves towards `width` (at once when not shown).
    void animateTo(int width);

    void setContent(QWidget* content) { content_.set(content); }
    QWidget* content() const { return content_.get(); }
    QWidget* takeContent() { return content_.take(); }

signals:
    void slotWidthChanged(int width);

private:
    int width_ = 0;
    int target_ = 0;
    QPropertyAnimation* animation_;
    ContentHolder content_;
};

// A veil over the whole page (black at 50 %) with a box in its middle: a tap
// on the veil calls `onVeilTapped`, taps in the box stay in the box.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    OverlayLayer(std::function<void()> onVeilTapped, QWidget* parent);

    void setContent(QWidget* content) { content_.set(content); }
    QWidget* content() const { return content_.get(); }
    QWidget* takeContent() { return content_.take(); }
    QWidget* box() const { return box_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> onVeilTapped_;
    QWidget* box_;
    ContentHolder content_;
};

// The 2-pixel line between the docked sidebar and the chat: dragging it
// sideways reports the distance from where the drag began.
class SidebarDivider : public QWidget {
    Q_OBJECT
public:
    explicit SidebarDivider(QWidget* parent = nullptr);

signals:
    void dragStarted();
    void dragged(int dx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> dragOrigin_;
};

} // namespace vantorel::command
