#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::authentication {

// The "Next" button of the login and sign-up pages: 250 × 45, rounded.
// Light blue with white text, or light grey with dark grey text when its
// disabled flag is set; the colours fade over 300 ms. The flag changes only
// the look: every tap is reported, and the page decides whether it counts.
// While busy, a small loading indicator stands in place of the label.
class FormButton : public QWidget {
    Q_OBJECT
public:
    explicit FormButton(QWidget* parent = nullptr);

    bool isDisabledLook() const { return disabledLook_; }
    void setDisabledLook(bool disabled);

    bool isBusy() const;
    void setBusy(bool busy);
    common::CustomLoadingIndicator* busyIndicator() const { return spinner_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool disabledLook_ = false;
    double shade_ = 0.0; // 0 enabled look, 1 disabled look
    QVariantAnimation* fade_;
    common::CustomLoadingIndicator* spinner_;
};

} // namespace vantorel::authentication
