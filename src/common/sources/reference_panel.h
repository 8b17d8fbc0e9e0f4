#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QVBoxLayout;

namespace vantorel::common {

// The frame of the side panels that list an answer's sources: dark, 300
// wide, a header with the title and a close button, a scrollable body.
class ReferencePanel : public QFrame {
    Q_OBJECT
public:
    ReferencePanel(const QString& title, std::function<void()> onClose, QWidget* parent);

protected:
    QVBoxLayout* body() const { return body_; }
    // A bold section heading in the body.
    void addHeading(const QString& text, int pixelSize);

private:
    QVBoxLayout* body_;
};

// A tappable dark card of a panel: a column of its content; a click calls onTap.
class ReferenceCard : public QFrame {
    Q_OBJECT
public:
    ReferenceCard(std::function<void()> onTap, QWidget* parent);
    QVBoxLayout* column() const { return column_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);
    std::function<void()> onTap_;
    bool hovered_ = false;
    QVBoxLayout* column_;
};

} // namespace vantorel::common
