#pragma once

#include <QColor>
#include <QComboBox>

namespace vantorel::common::ai {

// The model picker's box: a QComboBox that draws its arrow from the icon font
// and whose open list can have rounded corners.
class ModelDropdown : public QComboBox {
    Q_OBJECT
public:
    ModelDropdown(QColor arrowColor, int arrowSize, bool roundedList, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor arrowColor_;
    int arrowSize_;
};

} // namespace vantorel::common::ai
