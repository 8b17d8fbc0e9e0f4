#pragma once

#include "common/theme/app_icons.h"

#include <QString>
#include <QWidget>

namespace vantorel::authentication {

// A way of signing up: a light blue 250 × 50 box with a thin light grey
// border, a white icon at its left edge and the white label centred. It only
// reports taps; the page decides what they do.
class AuthButton : public QWidget {
    Q_OBJECT
public:
    AuthButton(QString label, common::icons::Glyph icon, QWidget* parent = nullptr);

    const QString& label() const { return label_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString label_;
    common::icons::Glyph icon_;
};

} // namespace vantorel::authentication
