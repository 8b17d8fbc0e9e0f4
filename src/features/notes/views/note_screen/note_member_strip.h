#pragma once

#include <QStringList>
#include <QWidget>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// The members of a members-only note in its header, one tappable strip: an
// "Add members" chip without members; else the first five members' avatars
// overlapping at 20 px steps (each following its profile), a "..." circle
// when there are more, and a pencil. A tap emits tapped().
class NoteMemberStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownAvatars = 5;
    static constexpr int step = 20;
    static constexpr int circle = 28; // radius 12 and a 2 px ring

    NoteMemberStrip(state::ProviderContainer& container, QStringList members, QWidget* parent = nullptr);

    const QStringList& members() const { return members_; }

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* avatarFor(const QString& userId, QWidget* parent);

    state::ProviderContainer& container_;
    QStringList members_;
};

} // namespace vantorel::notes
