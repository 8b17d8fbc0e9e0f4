#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

namespace vantorel::notes {

// The tag filter of the graph view: a "Tags" button that opens a dark panel
// listing every tag with its colour, with a search field. A click on a row
// reports that tag, or nothing when it is the selected one; the panel stays open.
class TagToggleButton : public QWidget {
    Q_OBJECT
public:
    using TagSelected = std::function<void(std::optional<QString>)>;

    TagToggleButton(QMap<QString, QColor> allTagColorMap, std::optional<QString> selectedTag, TagSelected onTagSelected,
                    QWidget* parent = nullptr);

    // A rebuild by the graph view: new tags and selection, keeping the query and whether it is open.
    void setTags(QMap<QString, QColor> allTagColorMap, std::optional<QString> selectedTag);

    bool isExpanded() const { return expanded_; }
    // The tags listed now, in order.
    QStringList listedTags() const;

    static constexpr int panelWidth = 260;
    static constexpr int panelMaxHeight = 320;

private:
    void toggle();
    void rebuildRows();

    QMap<QString, QColor> colors_;
    std::optional<QString> selected_;
    TagSelected onTagSelected_;
    bool expanded_ = false;
    QPushButton* button_;
    QWidget* panel_;
    QLineEdit* search_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QScrollArea* scroll_;
};

} // namespace vantorel::notes
