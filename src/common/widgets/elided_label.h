#pragma once

#include <QLabel>
#include <QString>

namespace vantorel::common {

// One line of text cut with an ellipsis to the width it is given; the full
// text stays readable through fullText() and the tooltip is left alone.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace vantorel::common
