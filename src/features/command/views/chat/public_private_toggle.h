#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

namespace vantorel::command {

// The scope switch: a small pill with an icon (a green globe when public, a
// blue person otherwise), the label "전체" or the private label, and a track
// (green when public, grey otherwise) whose white knob slides right for
// public and left otherwise in 200 ms. A tap on the track calls onTap; the
// view flips its flag and shows the new position through setPublic().
class PublicPrivateToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideMs = 200;

    // `privateLabel` is "내 노트만" or "내것만" (ChatControls::scopeLabel gives both).
    PublicPrivateToggle(bool isPublic, QString privateLabel, std::function<void()> onTap, QWidget* parent = nullptr);

    void setPublic(bool isPublic);
    bool isPublic() const { return public_; }
    QString labelText() const;
    // The knob's place: 0 at the left, 1 at the right (animated between).
    qreal knobPosition() const { return knob_; }
    QWidget* track() const { return track_; }

private:
    void applyLook();

    bool public_;
    QString privateLabel_;
    std::function<void()> onTap_;
    QLabel* icon_;
    QLabel* label_;
    QWidget* track_;
    QVariantAnimation* slide_;
    qreal knob_;
};

} // namespace vantorel::command
