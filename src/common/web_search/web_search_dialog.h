#pragma once

#include "common/widgets/app_dialog.h"
#include "common/web_search/web_search_service.h"

#include <QList>
#include <QSet>
#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTextBrowser;
class QToolButton;
class QVBoxLayout;
class QPropertyAnimation;

namespace vantorel::common {

class CustomLoadingIndicator;

// The modal dialog in which the user searches the web, previews a hit's text
// and ticks the hits to take along. Accepted through "선택 (n)", selection()
// holds the ticked hits in the order ticked; closed otherwise it returns nothing.
// Keys: Enter searches from the field and previews the current hit, Up/Down
// move through the hits, Space ticks, Esc closes.
class WebSearchDialog : public AppDialog {
    Q_OBJECT
public:
    WebSearchDialog(state::ProviderContainer& container, QWidget* parent);

    const QList<web::WebSearchResult>& selection() const { return selected_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void performSearch();
    void fetchWebContent(const QString& url);
    void openWebUrl(const QString& url);
    void toggleResultSelection(int row, bool ticked);
    void handleSelection();
    void buildSearchResults();
    void buildContentViewer();
    void buildSafeMarkdownWrapper();
    void updateHeader();
    void setViewerShown(bool shown);
    void setCurrentRow(int row);
    void notify(const QString& message);
    bool isSelected(int row) const;

    web::WebSearchService service_;
    QList<web::WebSearchResult> results_;
    std::optional<web::WebPageContent> viewed_;
    bool searching_ = false;
    bool loadingPage_ = false;
    QString loadingUrl_;
    bool showMarkdown_ = true;
    QSet<QString> failed_;
    QList<int> selectedRows_;            // rows of results_, in the order ticked
    QList<web::WebSearchResult> selected_;
    int currentRow_ = -1;

    QLineEdit* field_;
    QPushButton* searchButton_;
    CustomLoadingIndicator* searchSpinner_;
    QLabel* resultsTitle_;
    QPushButton* selectButton_;
    QToolButton* selectIcon_;
    QStackedWidget* resultArea_;
    QScrollArea* resultScroll_;
    QVBoxLayout* resultList_ = nullptr;
    QList<QFrame*> rows_;
    QFrame* viewer_;
    QLabel* viewerTitle_;
    QLabel* viewerUrl_;
    QPushButton* mdButton_;
    QPushButton* txtButton_;
    QVBoxLayout* viewerBody_;
    QPropertyAnimation* viewerAnimation_;
    QHBoxLayout* columns_;
};

} // namespace vantorel::common
