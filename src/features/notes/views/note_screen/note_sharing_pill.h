#pragma once

#include "features/notes/models/sharing_type.h"

#include <QWidget>

class QMenu;
class QVariantAnimation;

namespace vantorel::notes {

// The creator's sharing-type selector in the note header: a pill whose colour
// marks the type (grey private, light blue shared), with the type's icon, its
// label and a drop-down arrow; a press opens the menu of the three types and
// a pick emits chosen(). A new type fades in over 200 ms.
class NoteSharingPill : public QWidget {
    Q_OBJECT
public:
    NoteSharingPill(SharingType type, qreal scale, QWidget* parent = nullptr);

    SharingType type() const { return type_; }
    void setType(SharingType type);
    static QString label(SharingType type);
    // The menu while it is open (its actions are the three types, in order).
    QMenu* menu() const { return menu_; }
    void openMenu();

    QSize sizeHint() const override;

signals:
    void chosen(SharingType type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SharingType type_;
    qreal scale_;
    QColor fill_;
    qreal shown_ = 1.0; // how far the current icon and label have come in
    QVariantAnimation* colour_;
    QVariantAnimation* fade_;
    QMenu* menu_ = nullptr;
};

} // namespace vantorel::notes
