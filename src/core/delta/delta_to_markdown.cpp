#include "core/delta/delta_to_markdown.h"

#include "core/delta/note_embeds.h"
#include "core/delta/table_embed_data.h"

#include <algorithm>
#include <vector>

namespace vantorel {

namespace {

bool isAsciiPunctuationToEscape(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'`': case u'*': case u'_': case u'[': case u']': case u'<': case u'>':
    case u'~': case u'|': case u'&': case u'!': case u'#':
        return true;
    default:
        return false;
    }
}

// Plain text with every character that could start syntax escaped; at the
// start of a line also list and heading markers.
QString escapeText(const QString& text, bool atLineStart)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiPunctuationToEscape(c)) {
            out += u'\\';
        } else if (atLineStart && i == 0 && (c == u'-' || c == u'+' || c == u'=')) {
            out += u'\\';
        } else if (atLineStart && c.isDigit()) {
            // "12. " or "3) " would start an ordered list.
            qsizetype end = i;
            while (end < text.size() && text[end].isDigit())
                ++end;
            if (i == 0 && end < text.size() && (text[end] == u'.' || text[end] == u')')) {
                out += text.mid(i, end - i);
                out += u'\\';
                i = end - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Backticks enough to fence `text`: one more than its longest run.
QString fenceFor(const QString& text, int minimum)
{
    int longest = 0;
    int run = 0;
    for (QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(std::max(minimum, longest + 1), u'`');
}

// A link or image address; in angle brackets when it holds spaces or
// parentheses, which would end a bare one.
QString destination(const QString& url)
{
    if (!url.contains(u' ') && !url.contains(u'(') && !url.contains(u')') && !url.contains(u'<'))
        return url;
    QString inner = url;
    inner.replace(u'<', QStringLiteral("%3C")).replace(u'>', QStringLiteral("%3E"));
    return u'<' + inner + u'>';
}

QString linkTitle(const DeltaOp& op)
{
    return note_embeds::decodeLinkValue(op.embedValue().toString()).title;
}

QString tableCell(QString text)
{
    text.replace(u'\n', u' ');
    return escapeText(text, false);
}

// The cells of a table embed, read as the editor reads them, first row as header.
QString pipeTable(const OrderedJson& value)
{
    TableEmbedData table;
    try {
        table = TableEmbedData::fromRaw(value);
    } catch (...) {
        return {};
    }
    if (table.isEmpty())
        return {};
    const qsizetype columns = table.columnCount();
    QStringList lines;
    bool header = true;
    for (const QStringList& row : table.cells()) {
        QString line = QStringLiteral("|");
        for (qsizetype c = 0; c < columns; ++c)
            line += QStringLiteral(" ") + tableCell(row[c]) + QStringLiteral(" |");
        lines << line;
        if (header) {
            QString rule = QStringLiteral("|");
            for (qsizetype c = 0; c < columns; ++c)
                rule += QStringLiteral(" --- |");
            lines << rule;
            header = false;
        }
    }
    return lines.join(u'\n');
}

// The inline marks of a text run, outermost first.
struct Marks {
    QString link;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
};

Marks marksOf(const DeltaOp& op)
{
    Marks m;
    const OrderedJson& a = op.attributes;
    const OrderedJson* link = a.find(u"link");
    if (link && link->isString())
        m.link = link->toString();
    m.bold = a.value(u"bold").toBool();
    m.italic = a.value(u"italic").toBool();
    m.strike = a.value(u"strike").toBool();
    m.code = a.value(u"code").toBool();
    return m;
}

// Writes the runs of one line, keeping marks open across runs that share
// them so adjacent runs nest instead of colliding ("**a *b***").
class InlineWriter {
public:


    void text(const QString& text, const Marks& marks)
    {
        if (text.isEmpty())
            return;
        // Code spans hold their text verbatim between fences.
        if (marks.code) {
            sync(marks);
            const QString fence = fenceFor(text, 1);
            const bool pad = text.startsWith(u'`') || text.endsWith(u'`');
            out_ += fence + (pad ? QStringLiteral(" ") : QString()) + text + (pad ? QStringLiteral(" ") : QString()) + fence;
            atLineStart_ = false;
            return;
        }
        // Leading spaces go before newly opened marks, trailing spaces stay
        // open for the next run: a delimiter next to a space does not count.
        qsizetype lead = 0;
        while (lead < text.size() && text[lead].isSpace())
            ++lead;
        if (lead == text.size()) {
            // Spaces alone open nothing: a delimiter before a space would not count.
            sync(marks, false);
            out_ += text;
            return;
        }
        out_ += text.left(lead);
        sync(marks);
        out_ += escapeText(text.mid(lead), atLineStart_ && lead == 0 && out_.isEmpty());
        atLineStart_ = false;
    }

    void raw(const QString& text)
    {
        sync({});
        out_ += text;
        atLineStart_ = false;
    }

    QString finish()
    {
        sync({});
        return std::move(out_);
    }

private:
    enum class Kind { Link, Bold, Italic, Strike };

    bool has(const Marks& m, Kind k) const
    {
        switch (k) {
        case Kind::Link:
            return !m.link.isEmpty() && m.link == openLink_;
        case Kind::Bold:
            return m.bold;
        case Kind::Italic:
            return m.italic;
        case Kind::Strike:
            return m.strike;
        }
        return false;
    }

    void close(Kind k)
    {
        // Spaces before a closing delimiter move past it.
        qsizetype spaces = 0;
        while (spaces < out_.size() && out_[out_.size() - 1 - spaces].isSpace())
            ++spaces;
        const QString tail = out_.right(spaces);
        out_.chop(spaces);
        switch (k) {
        case Kind::Link:
            out_ += QStringLiteral("](") + destination(openLink_) + u')';
            openLink_.clear();
            break;
        case Kind::Bold:
            out_ += QStringLiteral("**");
            break;
        case Kind::Italic:
            out_ += u'*';
            break;
        case Kind::Strike:
            out_ += QStringLiteral("~~");
            break;
        }
        out_ += tail;
    }

    void sync(const Marks& m, bool openNew = true)
    {
        // Close from the innermost mark down to the first one m lacks.
        std::size_t keep = 0;
        while (keep < open_.size() && has(m, open_[keep]))
            ++keep;
        while (open_.size() > keep) {
            close(open_.back());
            open_.pop_back();
        }
        if (!openNew)
            return;
        const auto openIf = [&](bool want, Kind k, const QString& marker) {
            if (want && std::find(open_.begin(), open_.end(), k) == open_.end()) {
                out_ += marker;
                open_.push_back(k);
            }
        };
        if (!m.link.isEmpty() && std::find(open_.begin(), open_.end(), Kind::Link) == open_.end()) {
            out_ += u'[';
            openLink_ = m.link;
            open_.push_back(Kind::Link);
        }
        openIf(m.bold, Kind::Bold, QStringLiteral("**"));
        openIf(m.italic, Kind::Italic, QStringLiteral("*"));
        openIf(m.strike, Kind::Strike, QStringLiteral("~~"));
    }

    QString out_;
    std::vector<Kind> open_;
    QString openLink_;
    bool atLineStart_ = true;
};

// Markers at the start of an item's or a quote's text would open blocks
// there too, so every line's text is escaped as a line start.
QString lineContent(const Delta& content)
{
    InlineWriter writer;
    for (const DeltaOp& op : content.ops()) {
        if (op.isTextInsert()) {
            writer.text(op.text, marksOf(op));
            continue;
        }
        const QString type = op.embedType();
        if (type == note_embeds::kNoteLink || type == note_embeds::kCanvasLink)
            writer.text(linkTitle(op), {});
        else if (type == note_embeds::kPdfLink)
            writer.text(op.embedValue().toString(), {});
        else if (type == note_embeds::kImage)
            writer.raw(QStringLiteral("![](") + destination(op.embedValue().toString()) + u')');
    }
    return writer.finish();
}

enum class Block { Paragraph, List, Quote, Code, Other };

} // namespace

QString deltaToMarkdown(const Delta& document)
{
    QString out;
    Block previous = Block::Other;
    bool first = true;
    std::vector<int> counters;     // ordered-list numbers by indent
    std::vector<int> markerWidths; // content offset of the item at each indent
    QString codeLines;
    bool inCode = false;

    const auto separate = [&](Block block) {
        if (!first)
            out += (block == previous && (block == Block::List)) ? QStringLiteral("\n")
                   : (block == previous && block == Block::Quote) ? QStringLiteral("\n>\n")
                                                                  : QStringLiteral("\n\n");
        first = false;
        previous = block;
    };
    const auto flushCode = [&] {
        if (!inCode)
            return;
        const QString fence = fenceFor(codeLines, 3);
        separate(Block::Code);
        out += fence + u'\n' + codeLines + fence;
        codeLines.clear();
        inCode = false;
    };

    for (const DeltaLine& line : document.lines()) {
        const OrderedJson& a = line.attributes;
        if (a.value(u"code-block").toBool() || a.value(u"code-block").isString()) {
            codeLines += line.content.plainText(Delta::EmbedText::Omit) + u'\n';
            inCode = true;
            counters.clear();
            continue;
        }
        flushCode();

        // A line that is only a rule or a table is a block of its own.
        const auto& ops = line.content.ops();
        if (ops.size() == 1 && ops.front().isEmbed()) {
            const QString type = ops.front().embedType();
            if (type == note_embeds::kRule || type == note_embeds::kTable) {
                const QString block = type == note_embeds::kRule ? QStringLiteral("---")
                                                                 : pipeTable(ops.front().embedValue());
                if (!block.isEmpty()) {
                    separate(Block::Other);
                    out += block;
                }
                continue;
            }
        }

        const QString list = a.value(u"list").toString();
        const int indent = int(std::max<qint64>(0, a.value(u"indent").toInteger()));
        if (list.isEmpty())
            counters.clear();
        const QString text = lineContent(line.content);
        if (text.isEmpty() && list.isEmpty())
            continue; // empty lines separate nothing more than the blank line does

        if (!list.isEmpty()) {
            counters.resize(std::size_t(indent + 1), 0);
            markerWidths.resize(std::size_t(indent + 1), 2);
            QString marker;
            if (list == u"ordered")
                marker = QString::number(++counters[std::size_t(indent)]) + QStringLiteral(". ");
            else if (list == u"checked")
                marker = QStringLiteral("- [x] ");
            else if (list == u"unchecked")
                marker = QStringLiteral("- [ ] ");
            else
                marker = QStringLiteral("- ");
            markerWidths[std::size_t(indent)] = list == u"ordered" ? int(marker.size()) : 2;
            int pad = 0;
            for (int level = 0; level < indent; ++level)
                pad += markerWidths[std::size_t(level)];
            separate(Block::List);
            out += QString(pad, u' ') + marker + text;
            continue;
        }
        if (a.value(u"blockquote").toBool()) {
            separate(Block::Quote);
            out += QStringLiteral("> ") + text;
            continue;
        }
        const qint64 header = a.value(u"header").toInteger();
        separate(Block::Paragraph);
        if (header >= 1 && header <= 6)
            out += QString(int(header), u'#') + u' ';
        out += text;
    }
    flushCode();
    if (!out.isEmpty())
        out += u'\n';
    return out;
}

} // namespace vantorel
