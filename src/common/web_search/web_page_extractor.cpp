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
// serves all selectors: removing in selector order or at once leaves the same tree.
void removeUnwantedElements(HtmlNode& root)
{
    const std::vector<HtmlSelector>& selectors = parsed(kRemoved);
    std::vector<HtmlNode*> doomed;
    const std::function<void(HtmlNode&)> walk = [&](HtmlNode& node) {
        for (const auto& child : node.children()) {
            if (!child->isElement())
                continue;
            const bool removed = std::any_of(selectors.begin(), selectors.end(), [&](const HtmlSelector& s) { return s.matches(*child); });
            if (removed)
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
    const std::pair<const char*, bool> sources[] = {{"meta[property=\"og:title\"]", true},
                                                    {"meta[name=\"twitter:title\"]", true},
                                                    {"h1", false},
                                                    {"title", false}};
    for (const auto& [selector, isMeta] : sources) {
        try {
            const HtmlNode* element = selectFirst(root, QString::fromLatin1(selector));
            if (!element || (isMeta && !element->hasAttribute(u"content")))
                continue;
            const QString value = isMeta ? element->attribute(u"content") : element->textContent().trimmed();
            if (value.size() > 3)
                return cleanText(value);
        } catch (const std::exception&) {
        }
    }
    return QStringLiteral("제목 없음");
}

void gather(const HtmlNode& node, QStringList& pieces)
{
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
    const bool closes = tag == QLatin1String("p") || tag == QLatin1String("div") || isHeading(tag);
    if (closes || tag == QLatin1String("li") || tag == QLatin1String("br"))
        lineBreak();
    for (const auto& child : node.children())
        gather(*child, pieces);
    if (closes)
        lineBreak();
}

// The best candidate by score, text longer than 100 characters; `textOf` reads a candidate's text.
template <typename TextOf>
std::pair<const HtmlNode*, QString> bestCandidate(const HtmlNode& root, TextOf textOf)
{
    int bestScore = 0;
    const HtmlNode* best = nullptr;
    QString bestText;
    for (const QList<HtmlNode*>& matches : selectEach(root, parsed(kCandidates))) {
        for (const HtmlNode* element : matches) {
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

QString cleanAndFormatText(QString text)
{
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    static const QRegularExpression manySpaces(QStringLiteral(" {2,}"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    text.replace(manySpaces, QStringLiteral(" "));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.trimmed();
}

QString extractMainContent(const HtmlNode& root)
{
    QString text = bestCandidate(root, [](const HtmlNode& e) { return collectText(e); }).second;
    if (text.size() < 200)
        text = fallbackContentExtraction(root);
    return cleanAndFormatText(text);
}

std::unique_ptr<HtmlNode> preprocessNestedTables(const HtmlNode& element)
{
    std::unique_ptr<HtmlNode> copy = element.clone();
    std::vector<std::unique_ptr<HtmlNode>> replaced; // kept alive: a later match may lie inside one
    for (HtmlNode* table : selectAll(*copy, u"table table")) {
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
    return copy;
}

QString cleanMarkdown(QString markdown)
{
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    static const QRegularExpression spacesOrTabs(QStringLiteral("[ \t]{2,}"));
    static const QRegularExpression emptyMarks(QStringLiteral("^#+\\s*$|^\\*\\s*$|^-\\s*$"), QRegularExpression::MultilineOption);
    markdown.replace(manyBreaks, QStringLiteral("\n\n"));
    markdown.replace(spacesOrTabs, QStringLiteral(" "));
    markdown.remove(QLatin1Char('\t'));
    markdown.replace(emptyMarks, QString());
    return markdown.trimmed();
}

QString markdownOf(const HtmlDocument& document, const QString& content)
{
    QString markdown;
    try {
        const HtmlNode* element = bestCandidate(document.root(), [](const HtmlNode& e) { return e.textContent(); }).first;
        if (!element)
            element = document.body();
        if (element) {
            const std::unique_ptr<HtmlNode> copy = preprocessNestedTables(*element);
            markdown = cleanMarkdown(htmlToMarkdown(*copy));
        }
    } catch (const std::exception&) {
        markdown = QStringLiteral("마크다운 변환 실패");
    }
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
            const QString text = cell->textContent().trimmed().replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
            if (!text.isEmpty())
                cells << text;
        });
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
    QString name = headerCharset.match(QString::fromLatin1(contentType)).captured(1);
    if (name.isEmpty())
        name = metaCharset.match(QString::fromLatin1(body.left(4096))).captured(1);
    if (!name.isEmpty() && name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

WebPageContent extractPageContent(const QString& url, const QString& html)
{
    HtmlDocument document = HtmlDocument::parse(html);
    removeUnwantedElements(document.root());
    WebPageContent page;
    page.url = url;
    page.title = extractTitle(document.root());
    page.content = extractMainContent(document.root());
    if (page.content.size() < 50) {
        const HtmlNode* body = document.body();
        if (!body || body->textContent().trimmed().isEmpty())
            throw WebSearchException(QStringLiteral("이 페이지는 iframe 또는 JavaScript를 사용하여 콘텐츠를 로드합니다. 직접 접근할 수 없습니다."));
        throw WebSearchException(QStringLiteral("페이지에서 충분한 콘텐츠를 찾을 수 없습니다."));
    }
    page.markdown = markdownOf(document, page.content);
    return page;
}

} // namespace vantorel::common::web
