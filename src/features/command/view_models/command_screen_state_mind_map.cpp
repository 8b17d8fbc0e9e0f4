/*
 * Keeps the Markdown of the mind map shown in the side panel and sends it to the panel's page
 * through the push function the view supplies. showMindMap() opens the panel, then either stores
 * the Markdown for a page still to come or goes on to setMarkmapContent(). A generation number
 * tells whether the page changed during a push.
 */
#include "features/command/view_models/command_screen_state.h"

#include "common/mind_map/markmap_page.h"
#include "core/log.h"

// The mind map of an answer in the command screen's side panel.
namespace vantorel::command {

void CommandScreenState::setCurrentMarkdown(std::optional<QString> markdown)
{
    if (currentMarkdown_ == markdown)
        return;
    currentMarkdown_ = std::move(markdown);
    emit changed();
}

void CommandScreenState::setMarkdownEditorMode(bool on)
{
    if (markdownEditorMode_ == on)
        return;
    markdownEditorMode_ = on;
    emit changed();
}

void CommandScreenState::closeMindMapPanel()
{
    // Either flag alone is enough to go on, so editor mode is also left when the panel is already
    // closed.
    if (!showMindMapPanel_ && !markdownEditorMode_)
        return;
    showMindMapPanel_ = false;
    markdownEditorMode_ = false;
    emit changed();
}

void CommandScreenState::setMarkmapPage(MarkmapPush push)
{
    markmapPush_ = std::move(push);
    // Setting and clearing both count. If a push starts at generation 3 and a new page makes it 4,
    // a late failure no longer matches and the new page stays.
    ++markmapPageGeneration_;
}

void CommandScreenState::clearMarkmapPage()
{
    markmapPush_ = {};
    ++markmapPageGeneration_;
}

QCoro::Task<> CommandScreenState::showMindMap(QString markdown)
{
    const auto life = life_;
    if (!showMindMapPanel_) {
        showMindMapPanel_ = true;
        emit changed();
    }
    if (!markmapPush_) {
        // The panel's page takes it once it has loaded.
        setCurrentMarkdown(markdown);
        co_return;
    }
    co_await setMarkmapContent(std::move(markdown));
}

QCoro::Task<> CommandScreenState::setMarkmapContent(QString markdown)
{
    const auto life = life_;
    if (!markmapPush_ || !showMindMapPanel_ || markdownEditorMode_) {
        vlog::info("마인드맵 콘텐츠 설정 건너뜀 - WebView 컨트롤러: ", hasMarkmapPage(), ", 마인드맵 표시: ",
                   showMindMapPanel_, ", 편집기 모드: ", markdownEditorMode_);
    } else {
        vlog::info("마인드맵 콘텐츠 설정 중: ", common::mindmap::markmapLiteral(markdown).left(100), "...");
        // The page may be replaced while the script runs: a failure clears only the page it ran in.
        const MarkmapPush push = markmapPush_;
        const quint64 generation = markmapPageGeneration_;
        const bool ran = co_await push(markdown);
        if (!*life)
            co_return;
        if (!ran) {
            vlog::warn("마인드맵 콘텐츠 설정 오류: the page did not run the script");
            if (generation == markmapPageGeneration_)
                clearMarkmapPage();
        }
    }
    // Also reached after a skipped or failed push, so the text is not lost with the page.
    setCurrentMarkdown(std::move(markdown));
}

} // namespace vantorel::command
