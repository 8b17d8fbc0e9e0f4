#pragma once

#include "common/ai_services/chat_response.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace vantorel::common {

class ClampedLabel;

// What sits under an answer: while it is prepared an animated burst of rays
// (with the backend's current step for web searches); once it is complete
// the pill "출처확인하기" that opens its sources.
class SourceButton : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::function<void()> onTap;
        bool isLoading = false;
        bool isWebSearch = false;
        std::optional<ai::ProgressInfo> progress;
        std::optional<QColor> color; // of the details line
    };
    enum class Face { progress, burst, pill };

    explicit SourceButton(Fields fields, QWidget* parent = nullptr);

    // New fields, as a rebuild of the view with them.
    void setFields(Fields fields);
    const Fields& fields() const { return fields_; }

    Face face() const;
    // The animation's value t (0 to 1) and whether it repeats.
    qreal animationValue() const;
    bool isAnimating() const;

    // The heading for a step: by its action, or the waiting text without one.
    static QString headingFor(const std::optional<ai::ProgressInfo>& progress);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply();

    Fields fields_;
    QVariantAnimation* animation_;
    QStackedLayout* faces_;
    QWidget* progressFace_;
    QWidget* burstFace_;
    QWidget* pillFace_;
    QWidget* heading_;
    ClampedLabel* details_;
};

// The burst: 22 rays, each with 2 waves that grow out from the centre,
// drawn for the animation value t.
class RayBurst : public QWidget {
    Q_OBJECT
public:
    RayBurst(int size, QWidget* parent);
    void setValue(qreal t);
    qreal value() const { return t_; }

    // One piece of the burst for ray `ray`, wave `wave` at value t: a dot of
    // `dot` diameter while the wave starts, else a line from `from` to `to`
    // along the ray (distances from the centre).
    struct Piece {
        qreal dot = 0;
        qreal from = 0;
        qreal to = 0;
    };
    static Piece pieceAt(int wave, qreal t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal t_ = 0;
};

} // namespace vantorel::common
