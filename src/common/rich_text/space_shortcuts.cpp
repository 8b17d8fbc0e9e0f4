/*
 * Turns markers typed before the caret, such as "##" or "[]", into line formats, text styles or a
 * rule. runSpaceShortcuts gets the segment at the caret from the controller and offers it to the
 * entries with that trigger; the handler then reads the line up to the caret and either declines
 * with false, before changing anything, or returns true. Edits go through the controller as Delta
 * changes, not straight into the QTextDocument.
 */
#include "common/rich_text/space_shortcuts.h"

#include "common/rich_text/rich_text_controller.h"
#include "core/delta/note_embeds.h"

#include <QTextBlock>
#include <QTextDocument>

namespace vantorel::rich_text {

namespace {

// The caret's line start L, the caret, and the text between them trimmed (P).
struct LineHead {
    qsizetype start = 0;
    qsizetype caret = 0;
    QString text;
};

LineHead lineHead(const RichTextController& c)
{
    LineHead h;
    h.caret = c.selection().extent;
    h.start = c.lineStart(h.caret);
    // Trimming serves only the comparison. Deletions run from start to caret, so spaces around a
    // marker go with it.
    h.text = c.document()->findBlock(int(h.caret)).text().left(h.caret - h.start).trimmed();
    return h;
}

// Removes L..caret and sets a line attribute on the caret's line, as one step.
void removeThenFormatLine(RichTextController& c, const LineHead& h, const QString& key, const OrderedJson& value)
{
    const QTextBlock block = c.document()->findBlock(int(h.caret));
    // A block's length counts its separator, so lineEnd is the position of the closing newline,
    // which carries the line attribute. For "##Title" at 10 with the caret at 12, the length is 8
    // and lineEnd 17: retain 10, delete 2, retain 5, format 1.
    const qsizetype lineEnd = block.position() + block.length() - 1;
    Delta change;
    change.retain(h.start).del(h.caret - h.start).retain(lineEnd - h.caret).retain(1, RichTextController::lineFormat(key, value));
    c.compose(change, TextSelection::caret(h.start));
}

void removeThenStyleTyped(RichTextController& c, const LineHead& h, const QString& key)
{
    Delta change;
    change.retain(h.start).del(h.caret - h.start);
    c.compose(change, TextSelection::caret(h.start));
    // Runs after the compose, so that it acts on the caret at the line start and not on the
    // marker's old position.
    c.formatSelection(key, true);
}

std::function<bool(const QString&, RichTextController&)> lineShortcut(const QString& p, const QString& key,
                                                                      OrderedJson value)
{
    // Captured by value, because the function is kept in a static table long after these
    // parameters are gone.
    return [p, key, value](const QString&, RichTextController& c) {
        const LineHead h = lineHead(c);
        if (h.text != p)
            return false;
        removeThenFormatLine(c, h, key, value);
        return true;
    };
}

} // namespace

const std::vector<SpaceShortcut>& noteSpaceShortcuts()
{
    static const QString code = QStringLiteral("```");
    static const std::vector<SpaceShortcut> shortcuts{
        {"#", lineShortcut("#", "header", 1)},
        {"##", lineShortcut("##", "header", 2)},
        {"###", lineShortcut("###", "header", 3)},
        {"####", lineShortcut("####", "header", 4)},
        {"#####", lineShortcut("#####", "header", 5)},
        // The dash goes, the line becomes a bullet item, the caret stays at its start.
        {"-", lineShortcut("-", "list", QStringLiteral("bullet"))},
        {">", lineShortcut(">", "blockquote", true)},
        {"[]", lineShortcut("[]", "list", QStringLiteral("unchecked"))},
        {code,
         [](const QString&, RichTextController& c) {
             const LineHead h = lineHead(c);
             if (h.text != code && !(h.text.startsWith(code) && h.text.size() >= 4))
                 return false;
             removeThenFormatLine(c, h, "code-block", true);
             return true;
         }},
        {"*",
         [](const QString&, RichTextController& c) {
             const LineHead h = lineHead(c);
             // With just one character before the caret, a star makes a bullet item; further along
             // the line the handler turns to italic instead.
             if (h.caret == h.start + 1) {
                 if (h.text == QLatin1String("*"))
                     removeThenFormatLine(c, h, "list", QStringLiteral("bullet"));
                 return true;
             }
             c.formatSelection("italic", true);
             return true;
         }},
        {"**",
         [](const QString&, RichTextController& c) {
             const LineHead h = lineHead(c);
             if (h.text != QLatin1String("**"))
                 return false;
             removeThenStyleTyped(c, h, "bold");
             return true;
         }},
        {"1.", lineShortcut("1.", "list", QStringLiteral("ordered"))},
        {"---",
         [](const QString&, RichTextController& c) {
             const LineHead h = lineHead(c);
             if (h.text != QLatin1String("---"))
                 return false;
             Delta change;
             change.retain(h.start).del(h.caret - h.start).insert(
                 OrderedJson(OrderedJson::Object{{note_embeds::kRule, QString()}}));
             // An embed takes up one position, so start + 1 puts the caret right after the rule.
             c.compose(change, TextSelection::caret(h.start + 1));
             return true;
         }},
    };
    return shortcuts;
}

bool runSpaceShortcuts(const std::vector<SpaceShortcut>& shortcuts, RichTextController& controller)
{
    const std::optional<QString> segment = controller.firstSegment(controller.selection().extent);
    if (!segment)
        return false;
    // Triggers must equal the whole segment, so "#" cannot catch "##". A handler that declines
    // lets the search go on to later entries.
    for (const SpaceShortcut& s : shortcuts)
        if (s.trigger == *segment && s.handler(*segment, controller))
            return true;
    return false;
}

} // namespace vantorel::rich_text
