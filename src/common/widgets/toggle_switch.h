#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace vantorel::common {

// The on/off switch: a rounded track with a round thumb that slides to the
// right and takes the active colour when on. A checkable button: a click or
// Space flips it and emits clicked(bool) and toggled(bool); setChecked()
// moves it without clicked().
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    // The thumb's colour when on (the track takes it faded); blue unless set.
    void setActiveColor(const QColor& color);
    QColor activeColor() const { return active_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;

private:
    void slide();

    QColor active_;
    QVariantAnimation* thumb_;
};

} // namespace vantorel::common
