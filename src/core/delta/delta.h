#pragma once

#include "core/delta/delta_op.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <limits>
#include <vector>

namespace vantorel {

struct DeltaLine;

// The rich-text document of notes and board posts, and a change to one: a
// list of operations. A document holds only inserts; a change also retains
// and deletes. All positions are UTF-16 code units (QString indexes) and an
// embed counts as one. Every operation here is linear in the sizes involved.
class Delta {
public:
    static constexpr qsizetype npos = std::numeric_limits<qsizetype>::max();

    Delta() = default;
    explicit Delta(std::vector<DeltaOp> ops) : ops_(std::move(ops)) {}

    // Reads the stored form as it is, operation by operation (no merging):
    // toJson() gives it back, except that null or empty "attributes" are left
    // out. Accepts the list itself or the object form {"ops": [...]}.
    // Malformed input throws vantorel::Error.
    static Delta fromJson(const QJsonArray& ops);
    static Delta fromJson(const QJsonObject& object);
    static Delta fromJson(const QJsonValue& value);
    static Delta fromJson(const OrderedJson& value);
    // QJson sorts attribute keys and writes 350.0 as 350: for models and the
    // backend (jsonb keeps neither anyway). The exact form is the text one.
    QJsonArray toJson() const;
    OrderedJson toOrderedJson() const;

    // The stored text, exactly: toJsonText(fromJsonText(t)) is t written
    // compactly, attribute order and number forms kept.
    static Delta fromJsonText(QByteArrayView utf8);
    QByteArray toJsonText() const;

    // Builders: append an operation, merging it into the last one where the
    // result means the same (the same attributes in any member order; an
    // insert goes before a trailing delete). Empty texts and non-positive counts add nothing.
    Delta& insert(const QString& text, const OrderedJson& attributes = {});
    Delta& insert(const char* utf8, const OrderedJson& attributes = {})
    {
        return insert(QString::fromUtf8(utf8), attributes);
    }
    Delta& insert(const OrderedJson& embed, const OrderedJson& attributes = {});
    Delta& retain(qsizetype count, const OrderedJson& attributes = {});
    Delta& del(qsizetype count);
    Delta& push(const DeltaOp& op);
    Delta& push(DeltaOp&& op);

    const std::vector<DeltaOp>& ops() const { return ops_; }
    bool isEmpty() const { return ops_.empty(); }

    // Sum of all operations' lengths; for a document, its size in positions.
    qsizetype length() const;

    // Text of the inserts (retains and deletes have none). By default an
    // embed stands as U+FFFC, so offsets in the text are document positions,
    // as the editor counts them; Omit drops embeds (previews, search
    // snippets); a function renders each embed itself (e.g. "[이미지]").
    enum class EmbedText { Placeholder, Omit };
    static constexpr QChar embedPlaceholder = QChar(u'\uFFFC');
    QString plainText(EmbedText embeds = EmbedText::Placeholder) const;
    QString plainText(const std::function<QString(const DeltaOp&)>& embedText) const;

    // The document split at each "\n": a line's content is its operations
    // without the "\n" (embeds included), its attributes those of the "\n"
    // insert (block attributes such as {"header":1}). Text after the last
    // "\n" forms a final line without attributes; an empty document has no
    // lines. Only inserts are read.
    std::vector<DeltaLine> lines() const;

    // Positions [start, end) (clamped). An operation cut in two keeps its
    // attributes on both parts.
    Delta slice(qsizetype start, qsizetype end = npos) const;

    // This followed by `change`: a change's insert inserts, its delete
    // deletes, its retain keeps and, with attributes, formats (a null value
    // removes the attribute). Composing two changes gives one change.
    // Retains past this document's end stay retains, deletes past it stay
    // deletes; a trailing retain without attributes is dropped.
    Delta compose(const Delta& change) const;

    // The same content with adjacent operations merged where they can be
    // and empty ones dropped.
    Delta normalized() const;

    // Exact: the same operations with the same attribute order and number forms.
    friend bool operator==(const Delta& a, const Delta& b) { return a.ops_ == b.ops_; }
    // What stored content compares by: runs merged, attribute order ignored,
    // 350 equal to 350.0. Every "did the note change" check uses this.
    static bool equivalent(const Delta& a, const Delta& b);

private:
    std::vector<DeltaOp> ops_;
};

struct DeltaLine {
    Delta content;
    OrderedJson attributes;
    qsizetype start = 0; // document position of the line's first character
};

} // namespace vantorel
