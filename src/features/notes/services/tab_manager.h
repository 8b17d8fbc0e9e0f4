#pragma once

#include "features/notes/models/tab_item.h"

#include <QList>
#include <QObject>
#include <optional>

namespace vantorel::notes {

// The open tabs of the notes screen and which one is current. At most 15 tabs
// stay open: opening another drops the oldest. changed() follows every change,
// also a reselection; calls with a position out of range change nothing and
// emit nothing.
class TabManager : public QObject {
    Q_OBJECT
public:
    static constexpr int maxTabs = 15;

    explicit TabManager(QObject* parent = nullptr);

    // Selects the open tab equal to `tab` (same id and type), which keeps its
    // title and item, or appends `tab` and makes it current.
    void openTab(const TabItem& tab);
    void closeTab(int index);
    void switchTab(int index);

    // A copy of the open tabs, in the order they were opened.
    const QList<TabItem> tabs() const { return tabs_; }
    std::optional<TabItem> currentTab() const;
    int currentIndex() const { return currentIndex_; }

signals:
    void changed();

private:
    QList<TabItem> tabs_;
    int currentIndex_ = 0;
};

} // namespace vantorel::notes
