/*
 * Turns HTML text into a tree the program owns and can change, then finds elements in it with a
 * small subset of CSS selectors. Gumbo does the parsing; its output is copied node by node into
 * HtmlNode objects and freed before parse returns, so nothing in the tree points into it. Each
 * parent owns its children, while parent links and selection results are plain pointers that hold
 * only as long as the node lives. A selector is parsed once into a chain of compounds and can then
 * be tested against many elements. Searches walk the tree in document order and leave the scope
 * node itself out.
 */
#include "common/web_search/html_dom.h"

#include "core/error.h"

#include <gumbo.h>

namespace vantorel::common::web {

namespace {

// Elements written without an end tag.
bool isVoid(const QString& tag)
{
    // appendHtml stops after the start tag for these names, so a child appended to such an element
    // would not be written out.
    static const QStringList names{"area", "base", "br", "col", "embed", "hr", "img", "input",
                                   "link", "meta", "source", "track", "wbr"};
    return names.contains(tag);
}

// A double quote needs escaping only in attribute values, which appendHtml puts between double
// quotes; in text it stays as it is.
QString escapeText(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if (attribute && c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else
            out += c;
    }
    return out;
}

QString tagName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    // Gumbo has no name for a tag it does not know, so the name is cut out of the source: "<My-Tag
    // a=1>" is narrowed to "My-Tag" and then lower-cased. The call changes the piece, hence the
    // local copy.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// Copies the children of `from`, not `from` itself; the caller has already made `into` with its
// tag and attributes. The recursion goes as deep as the markup is nested.
void convert(const GumboNode& from, HtmlNode& into)
{
    const GumboVector& children = from.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            auto element = HtmlNode::element(tagName(child->v.element));
            const GumboVector& attrs = child->v.element.attributes;
            for (unsigned a = 0; a < attrs.length; ++a) {
                const auto* attr = static_cast<const GumboAttribute*>(attrs.data[a]);
                element->setAttribute(QString::fromUtf8(attr->name).toLower(), QString::fromUtf8(attr->value));
            }
            // append returns the node at its final place in the tree, so the children can be
            // filled in after ownership has moved.
            convert(*child, *into.append(std::move(element)));
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            into.append(HtmlNode::text(QString::fromUtf8(child->v.text.text)));
            break;
        default: // comments and the document node
            break;
        }
    }
}

HtmlNode* childElement(const HtmlNode& node, QStringView tag)
{
    for (const auto& child : node.children()) {
        if (child->isElement() && child->tag() == tag)
            return child.get();
    }
    return nullptr;
}

bool isSpace(QChar c) { return c.isSpace(); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':'); }

} // namespace

// The constructor is private, which rules out std::make_unique; the two factories are the way in
// for other code, and they fix a node's kind.
std::unique_ptr<HtmlNode> HtmlNode::element(QString tag)
{
    std::unique_ptr<HtmlNode> node(new HtmlNode);
    node->kind_ = Kind::Element;
    node->tag_ = std::move(tag);
    return node;
}

std::unique_ptr<HtmlNode> HtmlNode::text(QString text)
{
    std::unique_ptr<HtmlNode> node(new HtmlNode);
    node->kind_ = Kind::Text;
    node->text_ = std::move(text);
    return node;
}

// Names are compared exactly. The parser stores them in lower case, so callers must ask in lower
// case. An absent attribute and one with an empty value give the same result; hasAttribute tells
// them apart.
QString HtmlNode::attribute(QStringView name) const
{
    for (const auto& [key, value] : attributes_) {
        if (key == name)
            return value;
    }
    return {};
}

bool HtmlNode::hasAttribute(QStringView name) const
{
    for (const auto& attribute : attributes_) {
        if (attribute.first == name)
            return true;
    }
    return false;
}

void HtmlNode::setAttribute(const QString& name, const QString& value)
{
    for (auto& attribute : attributes_) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes_.append({name, value});
}

// Compares whole words of the class list: "nav" matches in "top nav" but not in "navbar". An empty
// name matches nothing.
bool HtmlNode::hasClass(QStringView name) const
{
    const QString classes = attribute(u"class");
    qsizetype at = 0;
    while (at < classes.size()) {
        while (at < classes.size() && isSpace(classes[at]))
            ++at;
        qsizetype end = at;
        while (end < classes.size() && !isSpace(classes[end]))
            ++end;
        if (end > at && QStringView(classes).mid(at, end - at) == name)
            return true;
        at = end;
    }
    return false;
}

// The children are held through pointers, so the returned address stays valid when the vector
// grows or the node is later moved to another parent.
HtmlNode* HtmlNode::append(std::unique_ptr<HtmlNode> child)
{
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

std::unique_ptr<HtmlNode> HtmlNode::detach()
{
    return replaceWith(nullptr);
}

// The caller must keep the result if it still needs this node, because dropping it destroys the
// node and everything below. A node without a parent cannot be replaced: the result is null and
// `replacement` is discarded. Do not call this from inside a forEachElement walk that is passing
// through the same parent, as erasing invalidates its iterators; collect the nodes with selectAll
// first.
std::unique_ptr<HtmlNode> HtmlNode::replaceWith(std::unique_ptr<HtmlNode> replacement)
{
    HtmlNode* parent = parent_;
    if (!parent)
        return {};
    for (auto it = parent->children_.begin(); it != parent->children_.end(); ++it) {
        if (it->get() != this)
            continue;
        // Ownership is taken out before the slot is overwritten or erased; otherwise this object
        // would be destroyed while its own method is still running.
        std::unique_ptr<HtmlNode> self = std::move(*it);
        if (replacement) {
            replacement->parent_ = parent;
            *it = std::move(replacement);
        } else {
            parent->children_.erase(it);
        }
        parent_ = nullptr;
        return self;
    }
    return {};
}

// A deep copy. The copy has no parent, and append sets the parent links within it.
std::unique_ptr<HtmlNode> HtmlNode::clone() const
{
    std::unique_ptr<HtmlNode> copy(new HtmlNode);
    copy->kind_ = kind_;
    copy->tag_ = tag_;
    copy->text_ = text_;
    copy->attributes_ = attributes_;
    for (const auto& child : children_)
        copy->append(child->clone());
    return copy;
}

void HtmlNode::appendText(QString& out) const
{
    if (kind_ == Kind::Text) {
        out += text_;
        return;
    }
    for (const auto& child : children_)
        child->appendText(out);
}

QString HtmlNode::textContent() const
{
    QString out;
    appendText(out);
    return out;
}

void HtmlNode::appendHtml(QString& out) const
{
    if (kind_ == Kind::Text) {
        // Script and style content is raw text in HTML, where entities are not decoded, so
        // escaping it would change its meaning.
        const bool raw = parent_ && (parent_->tag_ == QLatin1String("script") || parent_->tag_ == QLatin1String("style"));
        out += raw ? text_ : escapeText(text_, false);
        return;
    }
    out += QLatin1Char('<') + tag_;
    for (const auto& [name, value] : attributes_)
        out += QLatin1Char(' ') + name + QLatin1String("=\"") + escapeText(value, true) + QLatin1Char('"');
    out += QLatin1Char('>');
    if (isVoid(tag_))
        return;
    for (const auto& child : children_)
        child->appendHtml(out);
    out += QLatin1String("</") + tag_ + QLatin1Char('>');
}

QString HtmlNode::outerHtml() const
{
    QString out;
    appendHtml(out);
    return out;
}

HtmlDocument HtmlDocument::parse(const QString& html)
{
    // Gumbo's output refers back into this buffer, and tagName reads from it, so the bytes must
    // live until convert is done.
    const QByteArray bytes = html.toUtf8();
    // The parser's list of errors is never read; keeping it costs about a third of the parse.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
    HtmlDocument document;
    document.root_ = HtmlNode::element(QStringLiteral("html"));
    // Gumbo supplies an html element even for empty input. Its attributes are copied here because
    // convert handles only what lies below a node.
    const GumboNode* root = output->root;
    const GumboVector& attrs = root->v.element.attributes;
    for (unsigned a = 0; a < attrs.length; ++a) {
        const auto* attr = static_cast<const GumboAttribute*>(attrs.data[a]);
        document.root_->setAttribute(QString::fromUtf8(attr->name).toLower(), QString::fromUtf8(attr->value));
    }
    convert(*root, *document.root_);
    gumbo_destroy_output(&options, output);
    return document;
}

// Looks at direct children of the root only; null when there is no such element, for instance
// after it has been detached.
HtmlNode* HtmlDocument::body() const { return childElement(*root_, u"body"); }
HtmlNode* HtmlDocument::head() const { return childElement(*root_, u"head"); }

// Each pass of the outer loop reads one compound up to the next white space, with the tag name, if
// present, first. `at` is shared with the name lambda, which moves it past what it reads. Anything
// outside the supported forms, such as "a > b", "a,b" or "*", ends in fail and throws.
HtmlSelector::HtmlSelector(QStringView text)
{
    const auto fail = [&] { throw Error(QStringLiteral("Unsupported selector: ") + text.toString(), QStringLiteral("selector")); };
    qsizetype at = 0;
    const qsizetype n = text.size();
    const auto name = [&] {
        const qsizetype start = at;
        while (at < n && isNameChar(text[at]))
            ++at;
        if (at == start)
            fail();
        return text.mid(start, at - start).toString();
    };
    while (at < n) {
        while (at < n && isSpace(text[at]))
            ++at;
        if (at >= n)
            break;
        Compound compound;
        if (isNameChar(text[at]))
            compound.tag = name().toLower();
        while (at < n && !isSpace(text[at])) {
            const QChar c = text[at++];
            if (c == QLatin1Char('.')) {
                compound.classes << name();
            } else if (c == QLatin1Char('#')) {
                compound.id = name();
            } else if (c == QLatin1Char('[')) {
                const QString attr = name().toLower();
                if (at >= n || text[at] != QLatin1Char('='))
                    fail();
                ++at;
                if (at >= n || (text[at] != QLatin1Char('"') && text[at] != QLatin1Char('\'')))
                    fail();
                const QChar quote = text[at++];
                // The value runs to the next quote of the same kind, so it may hold spaces, dots
                // or the other quote: a[title="x y"] is one compound. The "]" must follow the
                // closing quote at once, and `at` then skips both.
                const qsizetype close = text.indexOf(quote, at);
                if (close < 0 || close + 1 >= n || text[close + 1] != QLatin1Char(']'))
                    fail();
                compound.attributes.append({attr, text.mid(at, close - at).toString()});
                at = close + 2;
            } else {
                fail();
            }
        }
        chain_.push_back(std::move(compound));
    }
    // Empty or blank text is refused, so matches can rely on chain_ having a last part.
    if (chain_.empty())
        fail();
}

// An empty tag or id sets no condition; all given classes and attributes must hold. The presence
// test keeps [x=""] from matching an element that has no x at all.
bool HtmlSelector::Compound::matches(const HtmlNode& element) const
{
    if (!tag.isEmpty() && element.tag() != tag)
        return false;
    if (!id.isEmpty() && element.attribute(u"id") != id)
        return false;
    for (const QString& c : classes) {
        if (!element.hasClass(c))
            return false;
    }
    for (const auto& [name, value] : attributes) {
        if (!element.hasAttribute(name) || element.attribute(name) != value)
            return false;
    }
    return true;
}

bool HtmlSelector::matches(const HtmlNode& element) const
{
    if (!element.isElement() || !chain_.back().matches(element))
        return false;
    // Descendant chains: each earlier part must match some ancestor, nearest first.
    qsizetype part = qsizetype(chain_.size()) - 2;
    // Taking the nearest fitting ancestor is enough, as it leaves the most ancestors for the
    // remaining parts. For "div table td" on a td, `part` starts at 1 (table) and drops to 0
    // (div), then -1, a match. The climb does not stop at a search's scope, so outer parts may
    // match at or above it.
    for (const HtmlNode* up = element.parent(); up && part >= 0; up = up->parent()) {
        if (chain_[size_t(part)].matches(*up))
            --part;
    }
    return part < 0;
}

QList<HtmlNode*> HtmlSelector::selectAll(const HtmlNode& scope) const
{
    QList<HtmlNode*> found;
    scope.forEachElement([&](HtmlNode* element) {
        if (matches(*element))
            found.append(element);
    });
    return found;
}

HtmlNode* HtmlSelector::selectFirst(const HtmlNode& scope) const
{
    // Walks the whole scope even when the first element fits.
    const QList<HtmlNode*> all = selectAll(scope);
    return all.isEmpty() ? nullptr : all.first();
}

// List i belongs to selector i and stays empty when nothing matched; one element can appear in
// several lists.
QList<QList<HtmlNode*>> selectEach(const HtmlNode& scope, const std::vector<HtmlSelector>& selectors)
{
    QList<QList<HtmlNode*>> found(qsizetype(selectors.size()));
    scope.forEachElement([&](HtmlNode* element) {
        for (size_t i = 0; i < selectors.size(); ++i) {
            if (selectors[i].matches(*element))
                found[qsizetype(i)].append(element);
        }
    });
    return found;
}

// These parse the selector on every call and throw on an unsupported one; build an HtmlSelector
// once for repeated searches.
QList<HtmlNode*> selectAll(const HtmlNode& scope, QStringView selector) { return HtmlSelector(selector).selectAll(scope); }
HtmlNode* selectFirst(const HtmlNode& scope, QStringView selector) { return HtmlSelector(selector).selectFirst(scope); }

} // namespace vantorel::common::web
