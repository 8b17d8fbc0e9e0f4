// The scene half of the canvas editor screen: moving the stored scene into
// the page, capturing changes and reading the scene back for the host.
#include "core/async/debouncer.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "features/canvas/services/canvas_page_scripts.h"
#include "features/canvas/views/excalidraw_handover.h"
#include "features/canvas/views/excalidraw_screen.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QJsonObject>

namespace vantorel::canvas {

namespace {

// False for both expected values when the answer is null, not an object or has no boolean
// "success": {"success": false} matches expected false, while {"success": 0} matches neither. The
// caller can thus tell a refusal from an unusable answer.
bool answeredSuccess(const QJsonValue& answer, bool expected)
{
    const QJsonValue success = answer.toObject().value(QStringLiteral("success"));
    return answer.isObject() && success.isBool() && success.toBool() == expected;
}

QString idForLog(const CanvasModel& canvas) { return canvas.id.value_or(QStringLiteral("신규")); }

// A canvas made within the last minute has no stored scene yet.
bool isNewCanvas(const CanvasModel& canvas)
{
    return !canvas.id || canvas.createdAt > QDateTime::currentDateTime().addSecs(-60);
}

} // namespace

// Ends in one of two states: Succeeded when the scene was shown or none was stored, Failed
// otherwise. isContentLoaded_ is set in both, so the loading layer goes and the user can draw,
// while maySave() still refuses after a failure.
QCoro::Task<> ExcalidrawScreen::loadDiagramContent()
{
    if (!webViewController_)
        co_return;
    QPointer<ExcalidrawScreen> self(this);
    const QPointer<platform::WebPageView> view(webViewController_);
    // From here until the end, captureChange() drops what the editor reports.
    sceneLoad_ = SceneLoad::Pending;
    bool shown = false;
    std::exception_ptr failure;
    try {
        co_await QCoro::sleepFor(options_.timings.loadDelay);
        if (!self)
            co_return;
        // Takes the failure path below instead of returning, so the screen still leaves its
        // loading state.
        if (!view)
            throw Error(QStringLiteral("the page view is gone"));
        const QString content = handOver_->shown.content;
        vlog::info("저장된 콘텐츠 길이: ", content.size());
        if (!content.isEmpty()) {
            std::optional<scene::PreparedScene> prepared;
            try {
                // Stored text that cannot be prepared leaves prepared empty: no load script runs,
                // shown stays false and saving is blocked until the user draws, so a blank page
                // does not replace the unreadable text.
                prepared = scene::prepare(content, QDateTime::currentMSecsSinceEpoch());
            } catch (const std::exception& e) {
                vlog::error("저장된 콘텐츠 파싱 중 오류: ", e.what());
            }
            if (prepared) {
                const QJsonValue answer = co_await view->runJavaScript(scripts::load(*prepared));
                if (!self)
                    co_return;
                vlog::info("🔄 데이터 로딩 결과: ", answer);
                shown = answeredSuccess(answer, true);
                // Only an explicit refusal starts the retries; a null or malformed answer goes
                // straight to Failed.
                if (answeredSuccess(answer, false)) {
                    vlog::warn("❌ 첫 번째 시도 실패, 재시도 시작...");
                    shown = co_await retryDataLoading(*prepared, 0);
                    if (!self)
                        co_return;
                }
            }
        } else {
            vlog::info("저장된 다이어그램 내용 없음 - 데이터 로드 건너뛰기");
            shown = true; // nothing stored, nothing to lose
            if (!isNewCanvas(handOver_->shown))
                showStatus(QStringLiteral("저장된 데이터를 찾을 수 없습니다. 새로고침을 시도해주세요."),
                           options_.timings.longStatus);
        }
        if (view) {
            const QJsonValue available = co_await view->runJavaScript(scripts::entryPointsCheck());
            if (!self)
                co_return;
            vlog::info(available == QJsonValue(true) ? "Excalidraw 라이브러리 사용 가능" : "Excalidraw 라이브러리 사용 불가");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        vlog::error("다이어그램 로드 오류: ", messageOf(failure));
    sceneLoad_ = shown && !failure ? SceneLoad::Succeeded : SceneLoad::Failed;
    isContentLoaded_ = true;
    refresh();
    vlog::info("다이어그램 로드 완료");
    emit contentLoaded();
}

// attempt counts from 0, while the page and the log see it from 1. With the default waits, five
// tries follow after 500, 1000, 2000, 3000 and 5000 ms, 11.5 s of waiting in all. A null answer
// uses up its try just as a refusal does.
QCoro::Task<bool> ExcalidrawScreen::retryDataLoading(scene::PreparedScene prepared, int attempt)
{
    QPointer<ExcalidrawScreen> self(this);
    const QList<std::chrono::milliseconds> waits = options_.timings.loadRetries;
    for (; attempt < waits.size(); ++attempt) {
        const int n = attempt + 1;
        vlog::info("⏳ ", n, "/", waits.size(), " 재시도 - ", qint64(waits.at(attempt).count()), "ms 후 시도");
        co_await QCoro::sleepFor(waits.at(attempt));
        if (!self || !webViewController_)
            co_return false;
        const QJsonValue answer = co_await webViewController_->runJavaScript(scripts::retry(prepared, n));
        if (!self)
            co_return false;
        if (answer.isNull()) {
            vlog::warn("❌ 재시도 #", n, " 중 오류: the page gave no answer");
            continue;
        }
        vlog::info("🔄 재시도 #", n, " 결과: ", answer);
        if (answeredSuccess(answer, true)) {
            vlog::info("🎉 재시도 성공! 데이터 로딩 완료");
            showStatus(QStringLiteral("데이터 로딩 완료!"), options_.timings.shortStatus);
            co_return true;
        }
    }
    vlog::error("❌ 최대 재시도 횟수 초과 - 데이터 로딩 포기");
    showStatus(QStringLiteral("데이터 로딩에 실패했습니다. 앱을 재시작해주세요."));
    co_return false;
}

void ExcalidrawScreen::captureChange(const QJsonArray& args)
{
    // The editor reports its empty first scene while the stored one is on its way.
    if (sceneLoad_ == SceneLoad::Pending) {
        vlog::info("장면을 불러오기 전의 변경은 저장하지 않음");
        return;
    }
    pendingChangeArgs_ = args;
    pendingChange_->call([this] { handPendingChangeOver(); });
}

// Called by the debouncer and by the destructor. The slot is emptied first, so a further call
// finds nothing to deliver.
void ExcalidrawScreen::handPendingChangeOver()
{
    const std::optional<QJsonArray> args = std::exchange(pendingChangeArgs_, std::nullopt);
    if (!args || args->isEmpty() || args->at(0).isNull())
        return;
    try {
        if (!args->at(0).isObject())
            throw Error(QStringLiteral("the change is not an object"));
        const QJsonObject parts = args->at(0).toObject();
        const std::optional<OrderedJson> changed = scene::fromChange(parts);
        if (!changed)
            return;
        handOver_->give(*changed);
        // Comes after give(): if the host's callback throws, the state stays Failed and saving
        // remains blocked.
        if (sceneLoad_ == SceneLoad::Failed)
            sceneLoad_ = SceneLoad::ChangedAfterFailure; // the user's drawing may be stored from now on
        vlog::info("Excalidraw 변경사항 디바운스 저장됨: ", parts.value(QStringLiteral("elements")).toArray().size(), "개 요소");
    } catch (const std::exception& e) {
        vlog::error("Excalidraw 변경사항 처리 오류: ", e.what());
    }
}

bool ExcalidrawScreen::maySave() const
{
    // Pending and Failed refuse: the page may then be blank although a scene is stored, and saving
    // it would replace that scene.
    return sceneLoad_ == SceneLoad::Succeeded || sceneLoad_ == SceneLoad::ChangedAfterFailure;
}

// Static and working on the records alone, so it also serves after the screen is gone. A decoding
// error, or one thrown by the host's callback, becomes false, which lets the caller try its next
// source.
bool ExcalidrawScreen::giveAnswered(HandOver& handOver, const QJsonValue& answer, PageSource source)
{
    const bool stored = source == PageSource::StoredScene;
    // A page that found nothing may answer JSON null or the text "null"; both mean no scene and
    // are not logged as errors.
    if (answer.isNull() || answer.toString() == QLatin1String("null"))
        return false;
    try {
        if (!answer.isString())
            throw Error(QStringLiteral("the page's answer is not text"));
        handOver.give(scene::decodePageText(answer.toString(), !stored));
        vlog::info(stored ? "localStorage에서 캔버스 저장 성공: " : "직접 API 접근으로 캔버스 저장 성공: ",
                   idForLog(handOver.shown));
        return true;
    } catch (const std::exception& e) {
        vlog::error(stored ? "❌ localStorage 데이터 파싱 오류: " : "❌ 직접 API 데이터 파싱 오류: ", e.what());
        return false;
    }
}

// Tries three sources in turn: the scene the page has stored, the editor itself, and the content
// shown last. After the first wait no member of the screen is used, just the local copies of the
// shared records and the guarded view.
QCoro::Task<bool> ExcalidrawScreen::saveCurrentDiagram()
{
    if (!webViewController_ || !isContentLoaded_) {
        vlog::warn("다이어그램 저장 불가: WebView가 초기화되지 않았거나 콘텐츠가 로드되지 않음");
        co_return false;
    }
    if (!maySave()) {
        vlog::warn("다이어그램 저장 불가: 저장된 장면을 불러오지 못해 그 위에 저장하지 않음");
        co_return false;
    }
    // The records and the page stay reachable if the screen goes meanwhile.
    const std::shared_ptr<HandOver> handOver = handOver_;
    const QPointer<platform::WebPageView> view(webViewController_);
    std::exception_ptr failure;
    try {
        const QJsonValue stored = co_await view->runJavaScript(scripts::storedScene());
        if (giveAnswered(*handOver, stored, PageSource::StoredScene))
            co_return true;
        QJsonValue direct;
        if (view)
            direct = co_await view->runJavaScript(scripts::pageScene());
        if (giveAnswered(*handOver, direct, PageSource::Editor))
            co_return true;
        if (handOver->shown.content.isEmpty()) {
            vlog::warn("데이터를 찾는 모든 방법이 실패함");
            co_return false;
        }
        vlog::info("이전에 저장된 데이터 유지 (새 데이터를 찾지 못함)");
        // The host gets the old content in a fresh record, and the result is true although nothing
        // new was read.
        handOver->giveAgain();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("다이어그램 저장 중 오류: ", messageOf(failure));
    co_return false;
}

// Owns the page and a share of the records, so both can last until the answer arrives. It reads
// the stored scene only, with no fallback to the editor or the old content.
QCoro::Task<> ExcalidrawScreen::saveAtTeardown(std::unique_ptr<platform::WebPageView> view,
                                               std::shared_ptr<HandOver> handOver)
{
    // A page still reading when the application quits goes before its profile.
    QPointer<platform::WebPageView> page(view.get());
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, page, [page] { delete page.data(); });
    try {
        const QJsonValue stored = co_await view->runJavaScript(scripts::storedScene());
        if (!page) {
            // The quit handler has already deleted the page; releasing the pointer keeps it from
            // being deleted twice.
            view.release();
            co_return;
        }
        giveAnswered(*handOver, stored, PageSource::StoredScene);
    } catch (const std::exception& e) {
        vlog::error("dispose()에서 다이어그램 저장 중 오류: ", e.what());
    }
    // Not inside the page's own answer.
    view.release()->deleteLater();
}

} // namespace vantorel::canvas
