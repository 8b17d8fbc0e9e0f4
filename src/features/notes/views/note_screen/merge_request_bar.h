#pragma once

#include <QFrame>
#include <functional>

namespace vantorel::notes {

// The bar over a shared note that tells its edits are saved only through a
// merge request; its close button hides it.
class MergeRequestBar : public QFrame {
    Q_OBJECT
public:
    static inline const QString message = QStringLiteral("공유 노트인 경우, Merge Request를 해야만 노트가 저장됩니다");
    MergeRequestBar(std::function<void()> onClose, QWidget* parent);
};

} // namespace vantorel::notes
