#pragma once

#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vantorel::platform {
class WebPageView;
}

namespace vantorel::common {

// The waits of the mind-map dialog (shortened in tests).
struct MarkmapDialogTiming {
    std::chrono::milliseconds firstPush{2000};  // after the page loaded, before the first push
    std::chrono::milliseconds editorIdle{2000}; // after the last keystroke, before the text is taken
    std::chrono::milliseconds redraw{100};      // after the map came back, before it is redrawn
};

// A mind map of Markdown in the web view: zoom it, edit its Markdown in a plain
// text editor and redraw it, save it as a stand-alone HTML file.
class MarkmapDialog : public AppDialog {
    Q_OBJECT
public:
    using Timing = MarkmapDialogTiming;
    using Clock = std::function<QDateTime()>;

    MarkmapDialog(QWidget* parent, QString markdown, Timing timing = {}, Clock clock = {});
    ~MarkmapDialog() override;

    // Opens the dialog modally over `context`'s window; completes when it closes.
    static QCoro::Task<> show(QWidget* context, QString markdown);

    bool editorMode() const { return editorMode_; }
    const QString& currentMarkdown() const { return currentMarkdown_; }
    platform::WebPageView* webView() const { return view_; }
    bool hasController() const { return hasController_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildMarkdownEditor();
    void loadMarkmapHtmlContent();
    void buildMarkmapWebView();
    void onPageLoaded();
    void setMarkmapContent(const QString& markdown);
    void toggleMarkdownEditorMode();
    void startMarkdownUpdateTimer();
    void stopMarkdownUpdateTimer();
    void updateMarkmapFromMarkdown();
    void zoom(bool zoomIn);
    void saveMarkmapAsHtml();
    void refreshHeader();
    void resizeToWindow();

    Timing timing_;
    Clock clock_;
    bool editorMode_ = false;
    bool hasController_ = false;
    QString currentMarkdown_;
    QTimer* updateTimer_;

    QLabel* titleIcon_;
    QLabel* title_;
    QPushButton* viewPart_;
    QPushButton* editPart_;
    QToolButton* zoomIn_;
    QToolButton* zoomOut_;
    QToolButton* save_;
    QStackedWidget* bodyStack_;
    QWidget* loading_;
    platform::WebPageView* view_ = nullptr;
    QWidget* editorPanel_;
    QLabel* charCount_;
    QPlainTextEdit* markdownEdit_;
};

} // namespace vantorel::common
