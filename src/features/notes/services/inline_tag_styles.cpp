/*
 * Brings the "tag" attribute of whole lines in step with the tag matches in their text. It first
 * works out the wanted value of each character, then walks the text fragments to gather the spans
 * whose mark differs, and only then formats those spans. When nothing differs it returns before
 * touching the document or its undo setting.
 */
#include "features/notes/services/inline_tag_styles.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/utils/tag_utils.h"

#include <QTextBlock>
#include <QTextDocument>
#include <vector>

namespace vantorel::notes {

void applyInlineTagStyles(rich_text::RichTextController& controller, qsizetype from, qsizetype to)
{
    QTextDocument* doc = controller.document();
    const qsizetype length = controller.length();
    // The length must be at least 1, or the clamp bounds cross. A `to` at or past the end lands on
    // the last unit.
    from = std::clamp<qsizetype>(from, 0, length - 1);
    to = std::clamp<qsizetype>(to, from, length - 1);
    const QTextBlock first = doc->findBlock(int(from));
    const QTextBlock last = doc->findBlock(int(to));
    const qsizetype start = first.position();
    // A block's length counts its separator: a line "ab" at 10 has length 3, so end is 12.
    const qsizetype end = last.position() + last.length() - 1; // before the last line's "\n"
    if (end <= start && first == last && first.length() <= 1)
        return;

    // The wanted mark of every unit of [start, end).
    const QString text = controller.plainText(start, end);
    QStringList values{QString()}; // by index; 0: no tag
    std::vector<int> wantedIndex(std::size_t(text.size()), 0);
    for (const tag_utils::TagMatch& m : tag_utils::findTagMatches(text)) {
        const QString value = tag_utils::normalizeTag(m.tag);
        if (value.isEmpty())
            continue;
        values.append(value);
        for (qsizetype i = m.start; i < m.start + m.length; ++i)
            wantedIndex[std::size_t(i)] = int(values.size()) - 1;
    }

    // Compare with the marks the runs carry; format only the differences.
    const rich_text::DeltaTextDocument& bridge = controller.bridge();
    struct Span {
        qsizetype at;
        qsizetype count;
        QString value;
    };
    QList<Span> changes;
    for (QTextBlock b = first; b.isValid() && b.position() <= last.position(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().objectType() == rich_text::DeltaTextDocument::EmbedObjectType)
                continue;
            const OrderedJson* tag = bridge.attributesOfFormat(f.charFormatIndex()).find(u"tag");
            const QString current = tag && tag->isString() ? tag->stringRef() : QString();
            // Kept apart from current because a tag with a non-string value also reads as empty,
            // yet must still be cleared.
            const bool hadTag = tag != nullptr;
            for (qsizetype p = f.position(); p < f.position() + f.length(); ++p) {
                const QString& want = values[wantedIndex[std::size_t(p - start)]];
                if (want.isEmpty() ? !hadTag : want == current)
                    continue;
                // Joins neighbours that want the same value; a skipped embed leaves a gap in the
                // positions and so starts a new span.
                if (!changes.isEmpty() && changes.last().at + changes.last().count == p && changes.last().value == want)
                    ++changes.last().count;
                else
                    changes.append({p, 1, want});
            }
        }
    }
    if (changes.isEmpty())
        return;

    // A document without history (just opened) stays without one.
    const bool fresh = !doc->isUndoAvailable();
    // Turning undo off in Qt empties the undo stack, so this is done only when there is no step to
    // undo.
    if (fresh)
        doc->setUndoRedoEnabled(false);
    // Formatting during the walk could split or merge the fragments being iterated. The gathered
    // positions stay valid, since formatting adds and removes no characters.
    for (const Span& s : changes)
        controller.formatTextSilently(s.at, s.count, QStringLiteral("tag"),
                                      s.value.isEmpty() ? OrderedJson() : OrderedJson(s.value));
    if (fresh)
        doc->setUndoRedoEnabled(true);
}

void applyInlineTagStylesEverywhere(rich_text::RichTextController& controller)
{
    applyInlineTagStyles(controller, 0, controller.length());
}

} // namespace vantorel::notes
