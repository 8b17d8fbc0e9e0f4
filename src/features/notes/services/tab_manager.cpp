/*
 * Keeps a bounded list of open tabs and the position of the current one. Each method that alters
 * the list also adjusts currentIndex_, so it stays a valid position while a tab is open and is 0
 * when none is.
 */
#include "features/notes/services/tab_manager.h"

namespace vantorel::notes {

TabManager::TabManager(QObject* parent) : QObject(parent) {}

void TabManager::openTab(const TabItem& tab)
{
    const qsizetype open = tabs_.indexOf(tab);
    if (open >= 0) {
        currentIndex_ = int(open);
    } else {
        if (tabs_.size() >= maxTabs) {
            tabs_.removeFirst();
            if (currentIndex_ > 0)
                --currentIndex_;
        }
        tabs_.append(tab);
        currentIndex_ = int(tabs_.size()) - 1;
    }
    emit changed();
}

void TabManager::closeTab(int index)
{
    if (index < 0 || index >= tabs_.size())
        return;
    tabs_.removeAt(index);
    // With tab 2 current, closing tab 0 makes the index 1, the same tab; closing tab 2 itself
    // selects its right neighbour, or the new last tab if there is none.
    if (tabs_.isEmpty())
        currentIndex_ = 0;
    else if (currentIndex_ >= tabs_.size())
        currentIndex_ = int(tabs_.size()) - 1;
    else if (index < currentIndex_)
        --currentIndex_;
    emit changed();
}

void TabManager::switchTab(int index)
{
    if (index < 0 || index >= tabs_.size())
        return;
    currentIndex_ = index;
    emit changed();
}

std::optional<TabItem> TabManager::currentTab() const
{
    if (tabs_.isEmpty())
        return std::nullopt;
    return tabs_.at(currentIndex_);
}

} // namespace vantorel::notes
