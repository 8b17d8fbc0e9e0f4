/*
 * Converts Markdown into a note's Delta by letting md4c parse it and writing operations as its
 * events arrive. Open quotes, lists and items lie on one stack and open inline elements on
 * another: text takes its attributes from the inline stack, while the "\n" that ends a line takes
 * them from the block or container around it. A block's state must therefore still be in place
 * when its line is ended. Code and image descriptions are collected first and written when their
 * element closes.
 */
#include "features/command/services/markdown_to_delta.h"

#include "common/utils/markdown_parse.h"
#include "core/delta/note_embeds.h"
#include "core/error.h"
#include "platform/url_launcher/link_text.h"

#include <QUrl>

#include <md4c.h>
#include <vector>

namespace vantorel {

namespace {

// Only absolute web and mail addresses stay links in a note.
bool isOpenableLink(const QString& href)
{
    // Strict parsing makes a malformed address invalid instead of mending it. A mailto address has
    // no host, so the host test is waived for it alone; a bare "https:" is refused.
    const QUrl url(href, QUrl::StrictMode);
    return url.isValid() && platform::isOpenableTextLink(url) &&
           (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 || !url.host().isEmpty());
}

struct Container {
    enum Kind { Quote, BulletList, OrderedList, Item } kind;
    bool itemHasLine = false; // an item's text came straight in (tight list)
};

class Converter {
public:
    Delta run(const QByteArray& utf8)
    {
        // With MD_FLAG_NOHTML raw HTML is not recognised, so tags come through as ordinary text.
        // The handlers below return 0 throughout, so none of them stops the parse.
        if (parseMarkdown(utf8, MD_DIALECT_COMMONMARK | MD_FLAG_NOHTML, *this) != 0)
            throw Error(QStringLiteral("Markdown could not be read"));
        // Moving the result out leaves this converter spent, which is why markdownToDelta makes a
        // new one for each call.
        return std::move(delta_);
    }

    // md4c's events (parseMarkdown).
    // The attributes of a line's "\n": the leaf's own, else the innermost container's.
    OrderedJson lineAttributes() const
    {
        if (header_ > 0)
            return OrderedJson::object({{QStringLiteral("header"), header_}});
        if (inCode_)
            return OrderedJson::object({{QStringLiteral("code-block"), true}});
        // Counts the open lists less one: an outermost list gives 0 and writes no indent, a list
        // inside it gives 1.
        int depth = -1;
        for (const Container& c : containers_)
            depth += c.kind == Container::BulletList || c.kind == Container::OrderedList;
        // Going from the innermost container outwards, the first quote or item decides: a quote
        // inside an item ends its line as a quote, a list inside a quote as a list item.
        for (auto it = containers_.rbegin(); it != containers_.rend(); ++it) {
            if (it->kind == Container::Quote)
                return OrderedJson::object({{QStringLiteral("blockquote"), true}});
            if (it->kind == Container::Item) {
                // Going in reverse, the next element is the container around the item, which is
                // its list.
                const auto list = std::next(it);
                OrderedJson a = OrderedJson::object(
                    {{QStringLiteral("list"), list != containers_.rend() && list->kind == Container::OrderedList
                                                  ? QStringLiteral("ordered")
                                                  : QStringLiteral("bullet")}});
                if (depth > 0)
                    a.insert(QStringLiteral("indent"), depth);
                return a;
            }
        }
        return {};
    }

    void endLine()
    {
        delta_.push(DeltaOp::insertText(QStringLiteral("\n"), lineAttributes()));
        lineOpen_ = false;
    }

    // A tight item's text ends its line when a block starts inside it or it ends.
    void closeItemLine()
    {
        // lineOpen_ is set once text or an image has been written since the last line end. Without
        // that test a loose item, whose paragraph has already ended the line, would get a second,
        // empty one.
        if (!containers_.empty() && containers_.back().kind == Container::Item && lineOpen_)
            endLine();
    }

    int enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        // Must come before the new container is pushed. In "- a" with a nested "- b", the line of
        // a is ended while only the outer list is open and gets no indent; b then gets indent 1.
        closeItemLine();
        switch (type) {
        case MD_BLOCK_QUOTE:
            containers_.push_back({Container::Quote});
            break;
        case MD_BLOCK_UL:
            containers_.push_back({Container::BulletList});
            break;
        case MD_BLOCK_OL:
            containers_.push_back({Container::OrderedList});
            break;
        case MD_BLOCK_LI:
            containers_.push_back({Container::Item});
            break;
        case MD_BLOCK_H:
            header_ = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
            break;
        case MD_BLOCK_CODE:
            inCode_ = true;
            code_.clear();
            break;
        case MD_BLOCK_HR:
            delta_.push(DeltaOp::insertEmbed(OrderedJson::object({{QStringLiteral("hr"), QString()}})));
            endLine();
            break;
        default:
            break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void*)
    {
        switch (type) {
        case MD_BLOCK_QUOTE:
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            containers_.pop_back();
            break;
        case MD_BLOCK_LI:
            // The line end needs the item and its list still on the stack, so the pop comes after
            // it.
            closeItemLine();
            containers_.pop_back();
            break;
        case MD_BLOCK_H:
            // Ended before header_ is cleared, or the line break would lose the heading level.
            endLine();
            header_ = 0;
            break;
        case MD_BLOCK_P:
            endLine();
            break;
        case MD_BLOCK_CODE: {
            // Code text ends in a line break, and splitting it as it is would add an empty line:
            // "a\nb\n" has to give two lines. inCode_ stays set through the loop so that each line
            // end is marked as code.
            if (code_.endsWith(u'\n'))
                code_.chop(1);
            for (const QString& line : code_.split(u'\n')) {
                if (!line.isEmpty())
                    delta_.push(DeltaOp::insertText(line));
                endLine();
            }
            inCode_ = false;
            break;
        }
        default:
            break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail)
    {
        switch (type) {
        case MD_SPAN_EM:
            spans_.push_back({QStringLiteral("italic"), true});
            break;
        case MD_SPAN_STRONG:
            spans_.push_back({QStringLiteral("bold"), true});
            break;
        case MD_SPAN_CODE:
            spans_.push_back({QStringLiteral("code"), true});
            break;
        case MD_SPAN_A: {
            const QString href = markdownAttributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
            // A link of any other kind keeps its text only.
            spans_.push_back(isOpenableLink(href) ? OrderedJson::Member{QStringLiteral("link"), href}
                                                                 : OrderedJson::Member{});
            break;
        }
        case MD_SPAN_IMG:
            image_ = markdownAttributeText(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
            // Until the image closes, text goes to alt_ and not into the note. An image pushes no
            // span, so leaveSpan returns for it before the pop.
            inImage_ = true;
            alt_.clear();
            break;
        default:
            // An entry without a key, as for a refused link, keeps pushes and pops in balance;
            // runAttributes passes over it.
            spans_.push_back({});
            break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void*)
    {
        if (type == MD_SPAN_IMG) {
            inImage_ = false;
            // An image that cannot be embedded leaves its description as ordinary text, with the
            // formatting of the spans around it.
            if (note_embeds::isRemoteImage(image_)) {
                delta_.push(DeltaOp::insertEmbed(OrderedJson::object({{QStringLiteral("image"), image_}})));
                lineOpen_ = true;
            } else {
                addText(alt_);
            }
            return 0;
        }
        spans_.pop_back();
        return 0;
    }

    OrderedJson runAttributes() const
    {
        // The first to set a key wins: the heading level goes in before the spans, and an outer
        // span before one nested in it.
        OrderedJson a;
        if (header_ > 0)
            a.insert(QStringLiteral("header"), header_);
        for (const OrderedJson::Member& span : spans_)
            if (!span.key.isEmpty() && !a.contains(span.key))
                a.insert(span.key, span.value);
        return a;
    }

    void addText(const QString& text)
    {
        if (text.isEmpty())
            return;
        delta_.push(DeltaOp::insertText(text, runAttributes()));
        lineOpen_ = true;
    }

    int text(MD_TEXTTYPE type, QString text)
    {
        // Code is gathered as it comes, line breaks included, and bypasses the break and entity
        // handling below; leaveBlock splits it into lines.
        if (inCode_) {
            code_ += text;
            return 0;
        }
        switch (type) {
        // A soft break is only a wrap in the source, so a space keeps the words apart on the same
        // line.
        case MD_TEXT_SOFTBR:
            text = QStringLiteral(" ");
            break;
        case MD_TEXT_BR:
            if (inImage_)
                break;
            // A hard break ends a Delta line with the attributes of its block, so both halves of a
            // broken quote line stay quoted.
            delta_.push(DeltaOp::insertText(QStringLiteral("\n"), lineAttributes()));
            return 0;
        case MD_TEXT_ENTITY:
            text = decodeMarkdownEntity(text);
            break;
        case MD_TEXT_NULLCHAR:
            text = QString(QChar(0xFFFD));
            break;
        default:
            break;
        }
        if (inImage_)
            alt_ += text;
        else
            addText(text);
        return 0;
    }

private:
    Delta delta_;
    std::vector<Container> containers_;
    std::vector<OrderedJson::Member> spans_; // open inline elements, outermost first
    int header_ = 0;
    bool inCode_ = false;
    QString code_;
    bool lineOpen_ = false;
    bool inImage_ = false;
    QString image_;
    QString alt_;
};

} // namespace

Delta markdownToDelta(const QString& markdown)
{
    return Converter().run(markdown.toUtf8());
}

} // namespace vantorel
