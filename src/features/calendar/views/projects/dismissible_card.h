#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace vantorel::calendar {

// A card that can be swiped sideways by a horizontal mouse drag anywhere on
// it (todo rows excepted: they drag todos). Rightwards is "start to end",
// leftwards "end to start"; each direction can be allowed or not. Behind the
// moving card lies the background of that direction. A swipe past 40 % of
// the width asks `confirm`; a yes leaves the card out and emits dismissed(),
// a no (or a short swipe) slides it back.
class DismissibleCard : public QWidget {
    Q_OBJECT
public:
    enum class Direction { startToEnd, endToStart };
    struct Background {
        QColor color;
        QString label;
        char32_t glyph = 0; // a Material icon
    };
    // Asked once per swipe; the card waits for `answer`.
    using Confirm = std::function<void(Direction, std::function<void(bool)> answer)>;

    DismissibleCard(QWidget* card, QString key, QWidget* parent = nullptr);

    void allow(Direction direction, Background background);
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    bool allows(Direction direction) const;
    const QString& key() const { return key_; }
    QWidget* card() const { return card_; }
    // The card's sideways offset (0 at rest).
    int offset() const { return offset_; }

    static constexpr double dismissThreshold = 0.4;

signals:
    void dismissed(Direction direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QObject* object);
    bool startsSwipe(QObject* watched) const;
    void setOffset(int offset);
    void release();
    void slideTo(int offset);

    QWidget* card_;
    QString key_;
    std::optional<Background> startToEnd_;
    std::optional<Background> endToStart_;
    Confirm confirm_;
    int offset_ = 0;
    std::optional<QPoint> pressGlobal_;
    bool swiping_ = false;
    bool waiting_ = false;
    QVariantAnimation* slide_;
};

} // namespace vantorel::calendar
