#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <utility>
#include <vector>

// A small changeable HTML tree read from the parser's output, with the CSS
// selector forms the page readers use: tag, .class, #id, tag[attr="v"] (either
// quote style) and descendant chains such as "table table".
namespace vantorel::common::web {

class HtmlNode {
public:
    enum class Kind { Element, Text };

    static std::unique_ptr<HtmlNode> element(QString tag);
    static std::unique_ptr<HtmlNode> text(QString text);

    Kind kind() const { return kind_; }
    bool isElement() const { return kind_ == Kind::Element; }
    const QString& tag() const { return tag_; }          // lower case; empty for text
    const QString& textValue() const { return text_; }  // a text node's text
    HtmlNode* parent() const { return parent_; }
    const std::vector<std::unique_ptr<HtmlNode>>& children() const { return children_; }

    QString attribute(QStringView name) const; // empty when absent
    bool hasAttribute(QStringView name) const;
    void setAttribute(const QString& name, const QString& value);
    const QList<std::pair<QString, QString>>& attributes() const { return attributes_; }
    bool hasClass(QStringView name) const;

    HtmlNode* append(std::unique_ptr<HtmlNode> child);
    // Takes this node out of its parent; the returned owner keeps it alive.
    std::unique_ptr<HtmlNode> detach();
    // Puts `replacement` where this node stood; this node is returned.
    std::unique_ptr<HtmlNode> replaceWith(std::unique_ptr<HtmlNode> replacement);
    std::unique_ptr<HtmlNode> clone() const;

    // Every text below this node, joined as it stands.
    QString textContent() const;
    // The node written back as HTML.
    QString outerHtml() const;

    // Elements below this node (not the node itself) in document order.
    template <typename F>
    void forEachElement(F&& visit) const
    {
        for (const auto& child : children_) {
            if (!child->isElement())
                continue;
            visit(child.get());
            child->forEachElement(visit);
        }
    }

private:
    HtmlNode() = default;
    void appendText(QString& out) const;
    void appendHtml(QString& out) const;

    Kind kind_ = Kind::Element;
    QString tag_;
    QString text_;
    QList<std::pair<QString, QString>> attributes_;
    HtmlNode* parent_ = nullptr;
    std::vector<std::unique_ptr<HtmlNode>> children_;
};

// A parsed document: the root element ("html") always exists.
class HtmlDocument {
public:
    static HtmlDocument parse(const QString& html);

    HtmlNode& root() const { return *root_; }
    HtmlNode* body() const;
    HtmlNode* head() const;

private:
    std::unique_ptr<HtmlNode> root_;
};

// One selector in the forms above. An unsupported form throws vantorel::Error.
class HtmlSelector {
public:
    explicit HtmlSelector(QStringView text);

    bool matches(const HtmlNode& element) const;
    // The matching elements below `scope`, in document order.
    QList<HtmlNode*> selectAll(const HtmlNode& scope) const;
    HtmlNode* selectFirst(const HtmlNode& scope) const;

private:
    struct Compound {
        QString tag;
        QString id;
        QStringList classes;
        QList<std::pair<QString, QString>> attributes; // name, value
        bool matches(const HtmlNode& element) const;
    };
    std::vector<Compound> chain_; // outermost first
};

// The matches of each selector below `scope`, each list in document order,
// found in one walk of the tree.
QList<QList<HtmlNode*>> selectEach(const HtmlNode& scope, const std::vector<HtmlSelector>& selectors);

// Shorthands.
QList<HtmlNode*> selectAll(const HtmlNode& scope, QStringView selector);
HtmlNode* selectFirst(const HtmlNode& scope, QStringView selector);

} // namespace vantorel::common::web
