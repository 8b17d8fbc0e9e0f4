#pragma once

#include "common/mind_map/markmap_dialog.h"
#include "platform/web_view/web_page_view.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vantorel::command {

class CommandScreenState;

// The mind map beside the conversation (wide windows): the mind-map page in
// a web view, or the plain Markdown editor of the map; zoom, "HTML로 저장"
// and "닫기" in its header. What it shows is the screen state's.
class MindMapPanel : public QWidget {
    Q_OBJECT
public:
    using Timing = common::MarkmapDialogTiming;
    using Clock = std::function<QDateTime()>;

    MindMapPanel(CommandScreenState& state, QWidget* parent = nullptr, Timing timing = {}, Clock clock = {});
    ~MindMapPanel() override;

    platform::WebPageView* webView() const { return view_; }
    QPlainTextEdit* editor() const { return editor_; }

    // The header's actions.
    QCoro::Task<> zoomIn();
    QCoro::Task<> zoomOut();
    QCoro::Task<QString> saveMarkmapAsHtml();
    void toggleMarkdownEditorMode();

private:
    QWidget* buildHeader();
    QWidget* buildEditor();
    // The page view, made once the panel shows and the page asset is there.
    void ensurePage();
    void onPageLoaded(bool ok);
    void startMarkdownUpdateTimer();
    void stopMarkdownUpdateTimer();
    void updateMarkmapFromMarkdown();
    QCoro::Task<> zoom(bool in);
    void refresh();

    CommandScreenState& state_;
    Timing timing_;
    Clock clock_;
    QTimer* updateTimer_;
    QLabel* titleIcon_;
    QLabel* title_;
    QPushButton* viewPart_;
    QPushButton* editPart_;
    QToolButton* zoomIn_;
    QToolButton* zoomOut_;
    QToolButton* save_;
    QStackedWidget* body_;
    QLabel* loading_;
    QWidget* editorPanel_;
    QLabel* charCount_;
    QPlainTextEdit* editor_;
    QPointer<platform::WebPageView> view_;
};

} // namespace vantorel::command
