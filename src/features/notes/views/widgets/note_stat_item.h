#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// A statistic chip in the header of an open note: an icon and a number.
// "LIKES" with a note asks whether the signed-in user likes it (filled or
// outlined thumb); "QUOTED" with a note shows how often it is linked ("..."
// while counting, "0" when that fails); anything else shows `value`.
class NoteStatItem : public QWidget {
    Q_OBJECT
public:
    NoteStatItem(state::ProviderContainer& container, QString value, QString kind, QIcon icon,
                 std::function<void()> onTap = {}, std::optional<QString> noteId = std::nullopt, qreal scale = 1.0,
                 QWidget* parent = nullptr);

    QString text() const;
    // Whether the thumb is drawn filled (LIKES only).
    bool likedIconShown() const { return liked_; }
    int iconSize() const;
    int textPixelSize() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildStatItemContent(const QIcon& icon, const QString& text);
    void askLiked(QString noteId);

    std::function<void()> onTap_;
    qreal scale_;
    QLabel* icon_;
    QLabel* text_;
    bool liked_ = false;
};

// The check box of a check-list item in the rich-text editor: light blue when
// checked, compact; a change calls onChanged with the new state.
class CheckboxBuilder {
public:
    static QWidget* build(bool checked, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
};

} // namespace vantorel::notes
