#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vantorel::common {

// The maths of the waiting view, apart from any painting.
namespace loadingdots {

inline constexpr int kColorCount = 3;

// Where dot `index` stands in the colour cycle at rotation r (0 to 3): (r + index) mod 3.
double cyclePosition(double rotation, int index);
// The mix of colour k and colour k + 1 (mod 3), weighted by the position's fraction.
QColor dotColor(double rotation, int index);

struct DotProperties {
    double scale = 1.0; // 0.4 to 1.4
    double alpha = 1.0; // 0.4 to 1.0
};
// Largest and most opaque halfway through the cycle (position 1.5), smallest at 0.
DotProperties dotProperties(double rotation, int index);

// The title's opacity for a fade phase of 0 to 2: fading in over the first
// half, out over the second, along an ease-in-out curve from 0.3 to 1.0.
double titleOpacity(double phase);

} // namespace loadingdots

// Three pulsing dots cycling through shades of blue above the fading title
// "Loading Excalidraw..." and the subtitle "Preparing your canvas". The
// animations run only while it is shown.
class ExcalidrawLoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit ExcalidrawLoadingWidget(QWidget* parent = nullptr);

    double rotation() const;
    double titleOpacity() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class DotRow;
    DotRow* dots_;
    QLabel* title_;
    QGraphicsOpacityEffect* titleFade_;
    QVariantAnimation* rotationAnimation_;
    QVariantAnimation* fadeAnimation_;
};

} // namespace vantorel::common
