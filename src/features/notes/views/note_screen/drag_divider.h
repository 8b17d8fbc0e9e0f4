#pragma once

#include <QWidget>
#include <functional>

namespace vantorel::notes {

// A thin vertical strip with a column-resize cursor between two areas of the
// notes screen; dragging it reports each horizontal move in pixels. With a
// grip it draws a short darker bar at its middle.
class DragDivider : public QWidget {
public:
    DragDivider(const QString& name, bool grip, std::function<void(double dx)> onDrag, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool grip_;
    std::function<void(double)> onDrag_;
    double last_ = 0;
};

} // namespace vantorel::notes
