/*
 * Asks a chat model to reshape text into mind-map Markdown. The fixed rules go in as the system
 * message and the wrapped text as the human message; the reply is stripped of code fences before
 * it is returned. Building the model, calling it and cleaning the reply share one try block, so a
 * std::exception from any of them leads back to the input text. The prompt and fence helpers are
 * static and keep no per-call state; the instance's own state is the list of temporary files,
 * which the cleanup empties.
 */
#include "features/command/services/markmap_service.h"

#include "common/ai_services/llm_model_service.h"
#include "core/log.h"

#include <QFile>
#include <QRegularExpression>

namespace vantorel::features::command {

using common::ai::ChatMessage;
using common::ai::LLMModelService;

namespace {
// Lower than the other callers' 1.0: the structure should follow the text closely.
constexpr double markmapTemperature = 0.3;
} // namespace

// The function-local static is built on the first call, and the language makes that first
// construction thread-safe.
MarkmapService& MarkmapService::instance()
{
    static MarkmapService service;
    return service;
}

// Each empty QString() in the list becomes a blank line after the join, and the one at the end
// makes the prompt finish with a line break.
const QString& MarkmapService::systemPrompt()
{
    // Static, so the join runs once and the returned reference stays valid after the call.
    static const QString text = QStringList{
        QStringLiteral("# Markmap 최적화 전문가"),
        QString(),
        QStringLiteral("당신은 텍스트를 마인드맵(Markmap)에 최적화된 구조화된 마크다운으로 변환하는 전문가입니다."),
        QString(),
        QStringLiteral("## 🎯 목표"),
        QStringLiteral("주어진 텍스트를 명확하고 직관적인 계층 구조의 마인드맵으로 변환하세요."),
        QString(),
        QStringLiteral("## 📋 Markmap 최적화 규칙"),
        QString(),
        QStringLiteral("### 1. 🏗️ 계층 구조 최적화"),
        QStringLiteral("- **최대 4레벨까지만** 사용 (# ~ ####)"),
        QStringLiteral("- 각 레벨은 명확한 의미를 가져야 함"),
        QStringLiteral("- 너무 깊은 중첩 방지"),
        QString(),
        QStringLiteral("### 2. 📝 제목 및 내용 최적화  "),
        QStringLiteral("- **간결하고 핵심적인 제목** 사용"),
        QStringLiteral("- 각 노드는 **50자 이내**로 제한"),
        QStringLiteral("- 이모지를 적절히 활용하여 시각적 구분"),
        QString(),
        QStringLiteral("### 3. 📊 리스트 구조 개선"),
        QStringLiteral("- 긴 문단을 **구조화된 리스트**로 변환"),
        QStringLiteral("- 관련 항목들을 **논리적으로 그룹화**"),
        QStringLiteral("- 병렬 구조로 정보 배치"),
        QString(),
        QStringLiteral("### 4. 💡 핵심 정보 강조"),
        QStringLiteral("- 가장 중요한 정보를 **상위 레벨**에 배치"),
        QStringLiteral("- 세부 사항은 하위 노드로 구성"),
        QStringLiteral("- **논리적 흐름** 유지"),
        QString(),
        QStringLiteral("### 5. 📖 최하위 계층 전문 표시 규칙"),
        QStringLiteral("- **가장 낮은 계층(Leaf Node)**에서는  **원문 그대로** 표시"),
        QStringLiteral("- 마지막 단계 노드에는 전체 문장이나 문단을 완전히 포함"),
        QStringLiteral("- 핵심 내용의 누락 없이 상세한 정보 제공"),
        QStringLiteral("- 단, 너무 긴 경우 자연스러운 문장 단위로 분할 가능"),
        QString(),
        QStringLiteral("## ✅ 출력 형식 - 매우 중요!"),
        QStringLiteral("- **순수 마크다운 텍스트만** 반환"),
        QStringLiteral("- ```markdown이나 ``` 같은 코드 블록 절대 사용 금지"),
        QStringLiteral("- 바로 #으로 시작하는 마크다운 반환"),
        QStringLiteral("- 추가 설명이나 주석 없이 마크다운만 출력"),
        QString(),
        QStringLiteral("## 🚫 주의사항"),
        QStringLiteral("- 원본 정보의 핵심 의미 유지"),
        QStringLiteral("- 최하위 노드에서는 요약 대신 원문 보존"),
        QStringLiteral("- 마인드맵에 적합하지 않은 요소 배제"),
        QStringLiteral("- 적절히 이모지 사용"),
        QString(),
        QStringLiteral("이제 주어진 텍스트를 위 규칙에 따라 마인드맵에 최적화된 순수 마크다운으로 변환해주세요."),
        QStringLiteral("특히 **가장 낮은 계층에서는 요약 대신 전문 내용을 그대로 표시**하는 것을 잊지 마세요."),
        QString(),
    }.join(QLatin1Char('\n'));
    return text;
}

// The text goes in unaltered between two "---" lines, with the request stated before it and again
// after it.
QString MarkmapService::userPrompt(const QString& text)
{
    return QStringLiteral("다음 텍스트를 마인드맵(Markmap)에 최적화된 구조화된 마크다운으로 변환해주세요:\n\n---\n") + text
        + QStringLiteral("\n---\n\n위 내용을 명확한 계층 구조를 가진 마인드맵용 마크다운으로 변환해주세요.\n");
}

QString MarkmapService::removeCodeBlocks(const QString& text)
{
    // The multiline option lets "^" and "$" match at each line, not just at the ends of the text,
    // so fences in the middle of a reply are found too.
    static const QRegularExpression openingMarkdown(QStringLiteral("^```markdown\\s*\\n?"),
                                                    QRegularExpression::MultilineOption);
    static const QRegularExpression opening(QStringLiteral("^```\\s*\\n?"), QRegularExpression::MultilineOption);
    static const QRegularExpression closing(QStringLiteral("\\n?\\s*```\\s*$"), QRegularExpression::MultilineOption);
    QString result = text.trimmed();
    // This must run before the plain opening pattern, which would match just the backticks of
    // "```markdown" and leave the word "markdown" in the text. For "```markdown\n# A\n```" the
    // first removal leaves "# A\n```", the second takes the remaining fence at its line start, and
    // the trim gives "# A".
    result.remove(openingMarkdown);
    result.remove(opening);
    // Catches backticks that end a line after other text, as in "# A ```", which the two patterns
    // tied to the line start pass over.
    result.remove(closing);
    return result.trimmed();
}

QCoro::Task<QString> MarkmapService::processTextForMarkmapWithLLM(QString text, Secret apiKey, QString modelLabel,
                                                                  common::Environment environment)
{
    vlog::info(QStringLiteral("=== LLM을 사용한 Markmap 최적화 시작 ==="));
    try {
        // Inside the try, so a model that cannot be created falls back to the input just as a
        // failed call does.
        const auto model = LLMModelService::createChatModel(environment, apiKey, modelLabel, markmapTemperature);
        common::ai::Prompt prompt;
        prompt.append(ChatMessage::system(systemPrompt()));
        // The text is passed by reference and not moved, because the catch block below still has
        // to return it whole.
        prompt.append(ChatMessage::human(userPrompt(text)));
        const ChatMessage reply = co_await model->invoke(std::move(prompt));
        const QString result = removeCodeBlocks(reply.text.trimmed());
        vlog::info(QStringLiteral("=== LLM 최적화 완료 ==="));
        vlog::info(QStringLiteral("원본 길이: "), text.size());
        vlog::info(QStringLiteral("처리 후 길이: "), result.size());
        co_return result;
    } catch (const std::exception& e) {
        vlog::info(QStringLiteral("LLM 텍스트 전처리 오류: "), e.what());
        co_return text;
    }
}

// Nothing is awaited here, so the deletions are finished by the time the call returns its task.
QCoro::Task<> MarkmapService::cleanupTempFiles()
{
    for (const QString& path : std::as_const(tempFiles_)) {
        QFile file(path);
        // A file that is already gone is skipped without a log line; a failed removal is logged
        // and the loop goes on to the next path.
        if (!file.exists())
            continue;
        if (file.remove())
            vlog::info(QStringLiteral("임시 파일 삭제: "), path);
        else
            vlog::info(QStringLiteral("임시 파일 삭제 오류: "), file.errorString());
    }
    // Emptied whatever the outcome, so a path whose removal failed is not tried again by a later
    // call.
    tempFiles_.clear();
    co_return;
}

} // namespace vantorel::features::command
