#include "features/command/view_models/answer_insertion.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/widgets/snack_bar.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/command/services/markdown_to_delta.h"

#include <algorithm>

namespace vantorel::command {

void insertAnswerMarkdown(rich_text::RichTextController* controller, const QString& markdown)
{
    if (!controller)
        throw Error(QStringLiteral("열린 에디터가 없습니다"));
    if (controller->isReadOnly())
        throw Error(QStringLiteral("읽기 전용 노트에는 삽입할 수 없습니다"));
    vlog::info("🔵 _insertTextToEditor 호출됨, 텍스트 길이: ", markdown.size());
    vlog::info("✅ 에디터 컨트롤러 있음");
    // Where the selection began; a selected range is not replaced. Never past
    // the document's closing line break.
    const qsizetype caret = std::clamp<qsizetype>(controller->selection().base, 0, std::max<qsizetype>(controller->length() - 1, 0));
    vlog::info("📍 현재 커서 위치: ", caret);
    const Delta answer = markdownToDelta(markdown);
    vlog::info("🔄 Delta 변환 완료, operations: ", answer.ops().size());
    controller->replaceText(caret, 0, QStringLiteral("\n\n"));
    vlog::info("✅ 줄바꿈 삽입 완료");
    // Between the two line breaks.
    qsizetype at = caret + 1;
    for (const DeltaOp& op : answer.ops()) {
        if (!op.isTextInsert() || op.text.isEmpty())
            continue;
        vlog::info("📝 텍스트 삽입: ", op.text.left(50), "...");
        // Inserted without the style of the text before it, so a plain run
        // after a bold one stays plain.
        controller->compose(Delta().retain(at).insert(op.text));
        if (op.hasAttributes()) {
            vlog::info("🎨 속성 적용: ", QString::fromUtf8(op.attributes.toJsonText()));
            const OrderedJson::Member& first = op.attributes.members().front();
            controller->formatText(at, op.text.size(), first.key, first.value);
        }
        at += op.text.size();
    }
    vlog::info("✅ 모든 텍스트 삽입 완료");
    // Just after the second inserted line break.
    controller->updateSelection(rich_text::TextSelection::caret(std::min<qsizetype>(at + 1, std::max<qsizetype>(controller->length() - 1, 0))));
}

void insertTextToEditor(QWidget* context, rich_text::RichTextController* controller, const QString& markdown)
{
    try {
        insertAnswerMarkdown(controller, markdown);
    } catch (...) {
        const QString error = messageOf(std::current_exception());
        vlog::error("에디터 삽입 오류: ", error);
        common::showSnackBar(context, QStringLiteral("❌ 에디터에 삽입 중 오류가 발생했습니다: ") + error, kInsertFailedSnackBar);
        return;
    }
    common::showSnackBar(context, QStringLiteral("✅ AI 응답이 에디터에 삽입되었습니다."), kInsertedSnackBar);
}

} // namespace vantorel::command
