#pragma once

#include "features/pdfviewer/models/pdf_document_row.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfSearchModel;
class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::pdfviewer {

class PdfPageView;

struct PdfViewerOptions {
    // A download that moves no byte for this long ends in the error view.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
};

// One stored PDF in the note editor's tab area: downloaded through the
// window's client (as the signed-in user) into a temporary folder of its own, shown page by page with
// zoom, text selection and a search with match navigation. The folder goes
// with the view. Keys: Ctrl+F search, Enter and Shift+Enter next and previous
// match, Esc closes the search, Ctrl+plus and Ctrl+minus zoom.
class PdfViewerWidget : public QWidget {
    Q_OBJECT
public:
    PdfViewerWidget(state::ProviderContainer& container, PdfDocumentRow pdf, QWidget* parent = nullptr,
                    PdfViewerOptions options = {});
    ~PdfViewerWidget() override;

    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<QString>& localFilePath() const { return localPath_; }
    int matchCount() const { return matchCount_; }
    bool isSearchPanelOpen() const { return searchOpen_; }
    PdfPageView* pageView() const { return pageView_; }
    QPdfDocument* document() const { return document_; }

    // Downloads again (also the error view's "다시 시도").
    void reload();

signals:
    // The download ended, shown or failed.
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> downloadAndCachePdf();
    void updateSearchResults();
    void setSearchPanel(bool open);
    void onSearchText(const QString& text);
    void stepMatch(int delta);
    void refresh();
    void placeSearchPanel();
    QWidget* buildHeader();
    QWidget* buildSearchPanel(QWidget* parent);

    state::ProviderContainer& container_;
    PdfDocumentRow pdf_;
    PdfViewerOptions options_;
    std::unique_ptr<QTemporaryDir> folder_;
    QPdfDocument* document_;
    QPdfSearchModel* search_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QString> localPath_;
    bool searchOpen_ = false;
    int matchCount_ = 0;
    bool zoomedOnReady_ = false;
    quint64 downloadRun_ = 0;

    QStackedWidget* pages_;
    QWidget* loadingPage_;
    QWidget* errorPage_;
    QLabel* errorLabel_;
    QLabel* notFound_;
    QWidget* viewerPage_;
    QWidget* body_;
    PdfPageView* pageView_;
    QWidget* searchPanel_;
    QLineEdit* searchField_;
    QLabel* matchLabel_;
    QToolButton* previous_;
    QToolButton* next_;
};

} // namespace vantorel::pdfviewer
