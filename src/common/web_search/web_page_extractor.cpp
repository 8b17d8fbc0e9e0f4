/*
 * Turns a downloaded page into a title, plain text and Markdown. extractPageContent() leads: it
 * parses the HTML, detaches navigation, advertising and the like, reads the title, gathers the
 * candidate containers in one walk, then picks the best-scoring one for the text and again for the
 * Markdown. All steps share one tree that two of them change, so the order counts: the removal
 * comes before any reading, and the flattening of nested tables comes last. decodePage() stands
 * apart and turns a response's bytes into a string.
 */
#include "common/web_search/web_page_extractor.h"

#include "common/web_search/html_dom.h"
#include "common/web_search/html_to_markdown.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <cmath>

namespace vantorel::common::web {

namespace {

const char* const kRemoved[] = {"script", "style", "noscript", "iframe", "embed", "object", "nav", "header", "footer", "aside",
                                "form", "button", ".nav", ".header", ".footer", ".sidebar", ".menu", ".navigation",
                                ".advertisement", ".ads", ".ad", ".banner", ".popup", ".modal", ".social", ".share",
                                ".comment", ".comments", ".rating", ".breadcrumb", ".pagination", ".tag", ".tags",
                                ".category", ".author", ".date", ".meta", ".metadata", ".widget"};
const char* const kCandidates[] = {"article", "main", ".content", ".main-content", ".post-content", ".entry-content",
                                   ".article-content", ".blog-content", ".page-content", "#content", "#main-content",
                                   "#post-content", ".post-body", ".article-body"};
const char* const kFallback[] = {"p", "div", ".text", ".description", ".summary"};

bool isHeading(const QString& tag)
{
    return tag.size() == 2 && tag[0] == QLatin1Char('h') && tag[1] >= QLatin1Char('1') && tag[1] <= QLatin1Char('6');
}

// The selectors of a list, parsed once; one that does not parse is left out.
template <size_t N>
const std::vector<HtmlSelector>& parsed(const char* const (&list)[N])
{
    // The static belongs to the template instance, which depends on the list's length alone: 14
    // for kCandidates, 5 for kFallback. Lists passed here must therefore differ in length, or the
    // second would get the selectors of the first.
    static const std::vector<HtmlSelector> selectors = [&] {
        std::vector<HtmlSelector> out;
        for (const char* text : list) {
            try {
                out.emplace_back(QString::fromLatin1(text));
            } catch (const std::exception&) {
            }
        }
        return out;
    }();
    return selectors;
}

// Every element matching a removal selector goes, with all it holds. One walk
// serves all selectors: removing in selector order or at once leaves the same
// tree. The plain tag and class selectors are looked up by the element's tag
// and classes; any other form is matched as a selector.
void removeUnwantedElements(HtmlNode& root)
{
    // Sorts kRemoved by form: "nav" goes to the tags, ".nav" to the classes as "nav". Each present
    // entry has one of these two forms; something like "div.ad" would land in `others`, because
    // the test for plain names rejects the inner dot.
    static const auto lists = [] {
        struct {
            QSet<QString> tags, classes;
            std::vector<HtmlSelector> others;
        } out;
        for (const char* text : kRemoved) {
            const QString selector = QString::fromLatin1(text);
            const bool plain = std::all_of(selector.begin() + (selector.startsWith(u'.') ? 1 : 0), selector.end(),
                                           [](QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_'; });
            if (plain && selector.startsWith(u'.'))
                out.classes.insert(selector.mid(1));
            else if (plain)
                out.tags.insert(selector);
            else
                out.others.emplace_back(selector);
        }
        return out;
    }();
    const auto removed = [&](const HtmlNode& element) {
        if (lists.tags.contains(element.tag()))
            return true;
        // The class names as HtmlNode::hasClass reads them: cut at any white space.
        const QString classes = element.attribute(u"class");
        for (qsizetype at = 0; at < classes.size();) {
            while (at < classes.size() && classes[at].isSpace())
                ++at;
            qsizetype end = at;
            while (end < classes.size() && !classes[end].isSpace())
                ++end;
            if (end > at && lists.classes.contains(classes.mid(at, end - at)))
                return true;
            at = end;
        }
        return std::any_of(lists.others.begin(), lists.others.end(), [&](const HtmlSelector& s) { return s.matches(element); });
    };
    // Elements are gathered first and detached after the walk, since detaching would change the
    // child list being iterated. The walk does not go below a doomed element, so no pointer here
    // lies inside another doomed subtree and none is left dangling by an earlier detach.
    std::vector<HtmlNode*> doomed;
    const std::function<void(HtmlNode&)> walk = [&](HtmlNode& node) {
        for (const auto& child : node.children()) {
            if (!child->isElement())
                continue;
            if (removed(*child))
                doomed.push_back(child.get());
            else
                walk(*child);
        }
    };
    walk(root);
    for (HtmlNode* element : doomed)
        element->detach();
}

QString cleanText(QString text)
{
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(u'\t')})
        text.replace(c, QLatin1Char(' '));
    return text.trimmed();
}

QString extractTitle(const HtmlNode& root)
{
    // Listed by priority. The flag says whether the value comes from the "content" attribute or
    // from the element's text, and the positions must match those of `selectors`, as found[i] is
    // read with sources[i].
    const std::pair<const char*, bool> sources[] = {{"meta[property=\"og:title\"]", true},
                                                    {"meta[name=\"twitter:title\"]", true},
                                                    {"h1", false},
                                                    {"title", false}};
    // The first match of each source, all found in one walk.
    static const std::vector<HtmlSelector> selectors = [&] {
        std::vector<HtmlSelector> out;
        for (const auto& source : sources)
            out.emplace_back(QString::fromLatin1(source.first));
        return out;
    }();
    const QList<QList<HtmlNode*>> found = selectEach(root, selectors);
    for (qsizetype i = 0; i < found.size(); ++i) {
        const bool isMeta = sources[i].second;
        try {
            const HtmlNode* element = found[i].isEmpty() ? nullptr : found[i].first();
            if (!element || (isMeta && !element->hasAttribute(u"content")))
                continue;
            const QString value = isMeta ? element->attribute(u"content") : element->textContent().trimmed();
            // A title of three characters or fewer, such as "FAQ", is passed over and the next
            // source is tried. Only the first match of each source is looked at.
            if (value.size() > 3)
                return cleanText(value);
        } catch (const std::exception&) {
        }
    }
    return QStringLiteral("제목 없음");
}

void gather(const HtmlNode& node, QStringList& pieces)
{
    // Adds a break only after text that does not already end in one, so nested blocks never pile
    // up blank lines and the result never starts with one. A div holding two paragraphs "A" and
    // "B" gives "A", break, "B", break.
    const auto lineBreak = [&] {
        if (!pieces.isEmpty() && !pieces.last().endsWith(QLatin1Char('\n')))
            pieces.append(QStringLiteral("\n"));
    };
    if (!node.isElement()) {
        const QString text = node.textValue().trimmed();
        if (!text.isEmpty())
            pieces.append(text);
        return;
    }
    const QString& tag = node.tag();
    // Paragraphs, divs and headings break before and after their content; "li" and "br" only
    // before, as the next item or the end of the enclosing block brings the following break.
    const bool closes = tag == QLatin1String("p") || tag == QLatin1String("div") || isHeading(tag);
    if (closes || tag == QLatin1String("li") || tag == QLatin1String("br"))
        lineBreak();
    for (const auto& child : node.children())
        gather(*child, pieces);
    if (closes)
        lineBreak();
}

// The elements matching each candidate selector, found in one walk.
using Candidates = QList<QList<HtmlNode*>>;

// The best candidate by score, text longer than 100 characters; `textOf` reads a candidate's text.
// An element matched by several selectors is scored once: its later matches score the same and
// so never win.
template <typename TextOf>
std::pair<const HtmlNode*, QString> bestCandidate(const Candidates& candidates, TextOf textOf)
{
    // contentScore() is at least 1, so starting from 0 lets any text of sufficient length win. The
    // strict comparison below keeps the earlier element on a tie, which makes the order of
    // kCandidates the tie-break. With no winner the result is a null pointer and an empty text.
    int bestScore = 0;
    const HtmlNode* best = nullptr;
    QString bestText;
    QSet<const HtmlNode*> scored;
    for (const QList<HtmlNode*>& matches : candidates) {
        for (const HtmlNode* element : matches) {
            if (scored.contains(element))
                continue;
            scored.insert(element);
            const QString text = textOf(*element);
            const int score = contentScore(text, *element);
            if (score > bestScore && text.size() > 100) {
                bestScore = score;
                best = element;
                bestText = text;
            }
        }
    }
    return {best, bestText};
}

// Joins the five longest distinct texts of over 50 characters, longest first and not in page
// order. The `seen` set matters because a div around a single paragraph has the same text as the
// paragraph.
QString fallbackContentExtraction(const HtmlNode& root)
{
    QStringList texts;
    QSet<QString> seen;
    for (const QList<HtmlNode*>& matches : selectEach(root, parsed(kFallback))) {
        for (const HtmlNode* element : matches) {
            const QString text = element->textContent().trimmed();
            if (text.size() > 50 && !seen.contains(text)) {
                seen.insert(text);
                texts.append(text);
            }
        }
    }
    std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return texts.mid(0, 5).join(QStringLiteral("\n\n"));
}

// Each run of at least `atLeast` characters out of `members` replaced by `with`.
QString collapseRuns(const QString& text, QStringView members, qsizetype atLeast, QStringView with)
{
    const ushort* chars = text.utf16();
    const qsizetype n = text.size();
    const auto member = [&](ushort c) {
        for (const QChar m : members)
            if (m.unicode() == c)
                return true;
        return false;
    };
    QString out;
    // Zero also means that nothing has been replaced yet: a replaced run ends at position 1 or
    // later. This holds as long as `atLeast` is 1 or more, and lets text without a long run be
    // returned as it is.
    qsizetype copied = 0; // text before this is in `out`
    for (qsizetype at = 0; at < n; ++at) {
        if (!member(chars[at]))
            continue;
        qsizetype end = at + 1;
        while (end < n && member(chars[end]))
            ++end;
        // With "\n", 3 and "\n\n", four line breaks in a row become two, while a run of two is
        // left alone. Different members count as one run, so a space followed by a tab has length
        // 2.
        if (end - at >= atLeast) {
            if (copied == 0)
                out.reserve(n);
            out += QStringView(text).sliced(copied, at - copied);
            out += with;
            copied = end;
        }
        // The loop's own increment then moves on to `end`.
        at = end - 1;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

QString cleanAndFormatText(QString text)
{
    text = collapseRuns(text, u"\n", 3, u"\n\n");
    text = collapseRuns(text, u" ", 2, u" ");
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.trimmed();
}

QString extractMainContent(const HtmlNode& root, const Candidates& candidates)
{
    QString text = bestCandidate(candidates, [](const HtmlNode& e) { return collectText(e); }).second;
    // Also taken when no candidate won, as the text is then empty. The fallback replaces a short
    // text and is not added to it.
    if (text.size() < 200)
        text = fallbackContentExtraction(root);
    return cleanAndFormatText(text);
}

// Tables inside tables become a div of their flattened text, in the tree
// itself (the document is read for the last time); the replaced tables are
// kept alive, as a later match may lie inside one.
std::vector<std::unique_ptr<HtmlNode>> flattenNestedTables(HtmlNode& element)
{
    std::vector<std::unique_ptr<HtmlNode>> replaced;
    // The matches are raw pointers collected before the first replacement. If table B holds table
    // C and B is replaced first, C is still visited inside the detached B, which `replaced` keeps
    // alive.
    for (HtmlNode* table : selectAll(element, u"table table")) {
        auto flat = HtmlNode::element(QStringLiteral("div"));
        flat->setAttribute(QStringLiteral("class"), QStringLiteral("flattened-table"));
        QString text;
        try {
            text = flattenNestedTable(*table);
        } catch (const std::exception&) {
            text = QStringLiteral("[복잡한 표 구조]");
        }
        flat->append(HtmlNode::text(text));
        if (table->parent())
            replaced.push_back(table->replaceWith(std::move(flat)));
    }
    return replaced;
}

QString cleanMarkdown(QString markdown)
{
    // Matches lines that hold only a heading or bullet mark, as an element without text can leave
    // behind. A line "---" does not match, since only a single dash is accepted.
    static const QRegularExpression emptyMarks(QStringLiteral("^#+\\s*$|^\\*\\s*$|^-\\s*$"), QRegularExpression::MultilineOption);
    markdown = collapseRuns(markdown, u"\n", 3, u"\n\n");
    // Runs are joined before single tabs are removed: two tabs between words leave a space, where
    // removing tabs first would run the words together.
    markdown = collapseRuns(markdown, u" \t", 2, u" ");
    markdown.remove(QLatin1Char('\t'));
    markdown.replace(emptyMarks, QString());
    return markdown.trimmed();
}

// Changes the document: its nested tables are flattened.
QString markdownOf(HtmlDocument& document, const Candidates& candidates, const QString& content)
{
    QString markdown;
    try {
        // Candidates are compared by textContent() here but by collectText() for the plain text.
        // The line counts differ, so the two may settle on different elements. The const_cast is
        // allowed because the elements belong to the non-const `document`.
        HtmlNode* element = const_cast<HtmlNode*>(bestCandidate(candidates, [](const HtmlNode& e) { return e.textContent(); }).first);
        if (!element)
            element = document.body();
        if (element) {
            const auto replaced = flattenNestedTables(*element);
            markdown = cleanMarkdown(htmlToMarkdown(*element));
        }
    } catch (const std::exception&) {
        markdown = QStringLiteral("마크다운 변환 실패");
    }
    // Fewer than 10 characters give way to the plain text, which extractPageContent() has already
    // checked to hold at least 50. The failure message above is exactly 10 long and so is returned
    // itself.
    const QString trimmed = markdown.trimmed();
    return trimmed.isEmpty() || trimmed.size() < 10 ? content : markdown;
}

} // namespace

QString collectText(const HtmlNode& element)
{
    QStringList pieces;
    gather(element, pieces);
    return pieces.join(QString());
}

int contentScore(const QString& text, const HtmlNode& element)
{
    int score = int(std::lround(double(text.size()) / 100.0));
    score += int(text.count(QLatin1Char('.'))) + 1;
    int lines = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            ++lines;
    }
    score += 2 * lines;
    // Returns at the first word found, so "post-content" earns 50 and not 100. Class and id are
    // judged separately and can bring 100 together.
    const auto bonus = [](const QString& value) {
        const QString low = value.toLower();
        for (const char* word : {"content", "article", "post", "main"}) {
            if (low.contains(QLatin1String(word)))
                return 50;
        }
        return 0;
    };
    score += bonus(element.attribute(u"class"));
    score += bonus(element.attribute(u"id"));
    return score;
}

// Writes one line per row with cells parted by " | ". A first row with header cells "Item" and
// "Price" becomes "**Item | Price**" with "--- | ---" below it.
QString flattenNestedTable(const HtmlNode& table)
{
    QString out;
    int index = 0;
    for (const HtmlNode* row : selectAll(table, u"tr")) {
        QStringList cells;
        bool hasHeader = false;
        row->forEachElement([&](HtmlNode* cell) {
            if (cell->tag() != QLatin1String("td") && cell->tag() != QLatin1String("th"))
                return;
            if (cell->tag() == QLatin1String("th"))
                hasHeader = true;
            // The white space is reduced to single spaces so that a cell cannot break its row's
            // line. Empty cells are left out, so "a", empty, "c" gives "a | c".
            const QString text = cell->textContent().trimmed().replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
            if (!text.isEmpty())
                cells << text;
        });
        // Counted before the test for empty rows, so only the table's very first row can become
        // the header; a header row after an empty one is written as a plain row.
        const int number = index++;
        if (cells.isEmpty())
            continue;
        if (number == 0 && hasHeader) {
            out += QStringLiteral("**") + cells.join(QStringLiteral(" | ")) + QStringLiteral("**\n");
            out += QStringList(cells.size(), QStringLiteral("---")).join(QStringLiteral(" | ")) + QLatin1Char('\n');
        } else {
            out += cells.join(QStringLiteral(" | ")) + QLatin1Char('\n');
        }
    }
    return out.trimmed();
}

QString decodePage(const QByteArray& body, const QByteArray& contentType)
{
    static const QRegularExpression headerCharset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression metaCharset(QStringLiteral("<meta[^>]+charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The response header takes precedence over the page's own meta tag, which is looked for in
    // the first 4096 bytes only. Reading the bytes as Latin-1 is enough for the search, since each
    // byte maps to one character and the names sought are ASCII.
    QString name = headerCharset.match(QString::fromLatin1(contentType)).captured(1);
    if (name.isEmpty())
        name = metaCharset.match(QString::fromLatin1(body.left(4096))).captured(1);
    if (!name.isEmpty() && name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(name.toLatin1().constData());
        // A charset name that the decoder does not know falls through to UTF-8, as does a missing
        // one.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

WebPageContent extractPageContent(const QString& url, const QString& html)
{
    HtmlDocument document = HtmlDocument::parse(html);
    // Runs before the title is read, so an h1 inside a header or nav element can no longer supply
    // it.
    removeUnwantedElements(document.root());
    WebPageContent page;
    page.url = url;
    page.title = extractTitle(document.root());
    // These pointers lead into the tree and serve both the text and the Markdown, so elements must
    // not be removed between here and markdownOf().
    const Candidates candidates = selectEach(document.root(), parsed(kCandidates));
    page.content = extractMainContent(document.root(), candidates);
    // The fallback extraction has been tried by now. An empty body is reported as a page that
    // loads its content by script or iframe, a body with some text as one with too little content.
    if (page.content.size() < 50) {
        const HtmlNode* body = document.body();
        if (!body || body->textContent().trimmed().isEmpty())
            throw WebSearchException(QStringLiteral("이 페이지는 iframe 또는 JavaScript를 사용하여 콘텐츠를 로드합니다. 직접 접근할 수 없습니다."));
        throw WebSearchException(QStringLiteral("페이지에서 충분한 콘텐츠를 찾을 수 없습니다."));
    }
    // Has to stay behind every other reading of the document, because it rewrites nested tables in
    // the tree.
    page.markdown = markdownOf(document, candidates, page.content);
    return page;
}

} // namespace vantorel::common::web
