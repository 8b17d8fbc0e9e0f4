#pragma once

#include "features/automation/models/automation_template_model.h"

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

// The creation time as the cards show it: month-day hour:minute, in local time.
QString templateCardTime(const QDateTime& time);
// The number of entries of the document's "nodes" (0 without that array).
int templateNodeCount(const AutomationTemplateModel& t);

// The 48-pixel tile of a template: deep purple with a code icon for the
// user's own, green with a globe for another user's.
QLabel* templateTile(bool own, QWidget* parent);

// What a card's buttons and a tap elsewhere on it do.
struct TemplateCardActions {
    std::function<void()> onLoad;
    std::function<void()> onDelete; // own templates only
    std::function<void()> onLike;
    std::function<void()> onPreview;
};

// One template of the browser: its tile, load and (own) delete buttons, name,
// node count and visibility, description, and at the bottom the creation time
// (own) or the owner line, the like control and the use count.
class TemplateCard : public QFrame {
    Q_OBJECT
public:
    TemplateCard(state::ProviderContainer& container, const AutomationTemplateModel& t, bool own,
                 TemplateCardActions actions, QWidget* parent = nullptr);

    const AutomationTemplateModel& templateModel() const { return template_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* buildOwnerInfo();

    state::ProviderContainer& container_;
    AutomationTemplateModel template_;
    TemplateCardActions actions_;
};

// Cards in 1 to 4 columns, 16 apart, 20 inside the view, each 1.5 times wider
// than high; the columns follow the width at every resize. Under the cards an
// optional "Load More" button.
class TemplateGrid : public QScrollArea {
    Q_OBJECT
public:
    explicit TemplateGrid(QWidget* parent = nullptr);

    static constexpr int margin = 20;
    static constexpr int spacing = 16;
    static int columnsForWidth(int availableWidth);

    // Replaces the cards (the grid takes them).
    void setCards(const QList<QWidget*>& cards, bool showLoadMore);
    const QList<QWidget*>& cards() const { return cards_; }
    int columns() const;
    QPushButton* loadMoreButton() const { return loadMore_; }

signals:
    void loadMoreRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TemplateGridContent;
    int contentHeight(int width) const;
    void placeCards(int width);

    QWidget* content_;
    QPushButton* loadMore_;
    QList<QWidget*> cards_;
};

} // namespace vantorel::automation
