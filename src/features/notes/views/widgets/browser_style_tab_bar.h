#pragma once

#include "features/notes/models/tab_item.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace vantorel::notes {

class TabWidget;

// The strip of open tabs above the notes screen's content, 40 pixels high:
// each tab shows its kind's glyph and its title, the current tab stands out,
// and the current or hovered tab shows a close mark. Tabs share the width
// (100 to 240 each); when they do not fit they scroll sideways at 100 each.
// The bar only reports clicks; the host rebuilds it from its tab manager.
class BrowserStyleTabBar : public QWidget {
    Q_OBJECT
public:
    using TabTap = std::function<QCoro::Task<>(int index)>;
    using TabClose = std::function<void(int index)>;

    static constexpr int barHeight = 40;
    static constexpr int minTabWidth = 100;
    static constexpr int maxTabWidth = 240;

    BrowserStyleTabBar(QList<TabItem> tabs, int currentIndex, TabTap onTabTap, TabClose onTabClose,
                       QWidget* parent = nullptr);

    void setTabs(QList<TabItem> tabs, int currentIndex);

    // The width of each tab for `count` tabs in a bar `available` wide.
    static int tabWidth(int available, int count);
    bool overflows() const;
    QScrollArea* scrollArea() const { return scroll_; }
    QList<TabWidget*> tabWidgets() const { return tabWidgets_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void layoutTabs();
    bool dark() const;

    QList<TabItem> tabs_;
    int currentIndex_ = 0;
    TabTap onTabTap_;
    TabClose onTabClose_;
    QScrollArea* scroll_;
    QWidget* strip_;
    QHBoxLayout* row_;
    QList<TabWidget*> tabWidgets_;
    bool builtDark_ = false;
};

// One tab of the bar; it holds only whether the pointer is over it.
class TabWidget : public QWidget {
    Q_OBJECT
public:
    TabWidget(const TabItem& tab, bool current, std::function<void()> onTap, std::function<void()> onClose, bool dark,
              QWidget* parent = nullptr);

    bool isCurrent() const { return current_; }
    bool isHovered() const { return hovered_; }
    bool closeMarkShown() const;
    QWidget* closeMark() const { return close_; }
    QString title() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showCloseMark();

    bool current_;
    bool dark_;
    bool hovered_ = false;
    std::function<void()> onTap_;
    QWidget* close_;
    QLabel* title_;
};

} // namespace vantorel::notes
