/*
 * Reads, writes, builds, compares and cuts rich-text operation lists. Every JSON input is turned
 * into OrderedJson and read by one fromJson(), which keeps the operations unmerged. The builders,
 * slice() and normalized() go through push() instead, where pushOp() merges neighbours and puts
 * inserts before a trailing delete. equivalent() and slice() walk the operations with OpIterator,
 * which hands out parts of them, so the stored lists stay unchanged.
 */
#include "core/delta/delta.h"

#include "core/delta/delta_attributes.h"
#include "core/delta/delta_iterator.h"
#include "core/error.h"

#include <algorithm>

namespace vantorel {

namespace {

const QString kInvalid = QStringLiteral("invalid_delta");

} // namespace

Delta Delta::fromJson(const OrderedJson& value)
{
    const OrderedJson* list = &value;
    if (value.isObject()) {
        list = value.find(u"ops");
        if (!list || !list->isArray())
            throw Error(QStringLiteral("Invalid Delta: \"ops\" must be a list"), kInvalid);
    } else if (!value.isArray()) {
        throw Error(QStringLiteral("Invalid Delta: not a list of operations"), kInvalid);
    }
    const OrderedJson::Array& ops = list->elements();
    std::vector<DeltaOp> out;
    out.reserve(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        try {
            out.push_back(DeltaOp::fromJson(ops[i]));
        } catch (const Error& e) {
            // Keeps the operation's own message and adds its zero-based index, so a failure in the
            // first one ends in "(operation 0)".
            throw Error(e.message() + QStringLiteral(" (operation %1)").arg(i), kInvalid);
        }
    }
    return Delta(std::move(out));
}

Delta Delta::fromJson(const QJsonArray& ops)
{
    return fromJson(OrderedJson::fromQJson(ops));
}

Delta Delta::fromJson(const QJsonObject& object)
{
    return fromJson(OrderedJson::fromQJson(object));
}

Delta Delta::fromJson(const QJsonValue& value)
{
    return fromJson(OrderedJson::fromQJson(value));
}

QJsonArray Delta::toJson() const
{
    QJsonArray out;
    for (const DeltaOp& op : ops_)
        out.append(op.toJson());
    return out;
}

OrderedJson Delta::toOrderedJson() const
{
    OrderedJson::Array out;
    out.reserve(ops_.size());
    for (const DeltaOp& op : ops_)
        out.push_back(op.toOrderedJson());
    return OrderedJson(std::move(out));
}

bool Delta::equivalent(const Delta& a, const Delta& b)
{
    // Merging runs first needs attributes equal regardless of order, so
    // compare piece by piece over both sides' iterators instead.
    delta::OpIterator x(a.ops_);
    delta::OpIterator y(b.ops_);
    while (x.hasNext() || y.hasNext()) {
        if (x.hasNext() != y.hasNext() || x.peekType() != y.peekType())
            return false;
        // Takes the longest stretch that lies within one operation on both sides. For "ab" + "c"
        // against "abc" the lengths are 2 and 3, so "ab" is compared first, then "c" against the
        // rest.
        const qsizetype length = std::min(x.peekLength(), y.peekLength());
        const DeltaOp p = x.next(length);
        const DeltaOp q = y.next(length);
        if (p.length() != q.length() || p.isEmbed() != q.isEmbed())
            return false;
        // Retains and deletes carry no content, so only their length, checked above, and their
        // attributes, checked below, count.
        if (p.isEmbed() ? !OrderedJson::equivalent(*p.embed, *q.embed) : (p.isTextInsert() && p.text != q.text))
            return false;
        // Null and {} both mean no attributes but are different JSON values, so emptiness is
        // compared before content.
        if (p.attributes.isEmpty() != q.attributes.isEmpty())
            return false;
        if (!p.attributes.isEmpty() && !OrderedJson::equivalent(p.attributes, q.attributes))
            return false;
    }
    return true;
}

Delta& Delta::insert(const QString& text, const OrderedJson& attributes)
{
    return push(DeltaOp::insertText(text, attributes));
}

Delta& Delta::insert(const OrderedJson& embed, const OrderedJson& attributes)
{
    return push(DeltaOp::insertEmbed(embed, attributes));
}

Delta& Delta::retain(qsizetype count, const OrderedJson& attributes)
{
    return push(DeltaOp::retain(count, attributes));
}

Delta& Delta::del(qsizetype count)
{
    return push(DeltaOp::del(count));
}

namespace {

// Appends `op` to `ops`, merging it where the result means the same.
template <typename Op>
void pushOp(std::vector<DeltaOp>& ops, Op&& op)
{
    if (op.length() <= 0)
        return;
    std::size_t index = ops.size();
    if (index > 0) {
        DeltaOp& last = ops.back();
        if (op.isDelete() && last.isDelete()) {
            last.count += op.count;
            return;
        }
        // Insert-then-delete and delete-then-insert mean the same; keeping
        // inserts first gives one form to compare and merge.
        if (last.isDelete() && op.isInsert())
            --index;
        // index is now where the new operation would go. With insert "a", delete 2 and a new
        // insert "b" it drops from 2 to 1, so "b" joins "a" and the delete stays last. With a
        // delete alone it is 0, and there is nothing to merge with.
        if (index > 0) {
            DeltaOp& prev = ops[index - 1];
            if (delta::sameAttributes(prev.attributes, op.attributes)) {
                // An embed fits neither case below, so it stays an operation of its own even
                // beside an equal one.
                if (prev.isTextInsert() && op.isTextInsert()) {
                    prev.text += op.text;
                    return;
                }
                if (prev.isRetain() && op.isRetain()) {
                    prev.count += op.count;
                    return;
                }
            }
        }
    }
    ops.insert(ops.begin() + std::ptrdiff_t(index), std::forward<Op>(op));
}

} // namespace

Delta& Delta::push(const DeltaOp& op)
{
    pushOp(ops_, op);
    return *this;
}

Delta& Delta::push(DeltaOp&& op)
{
    pushOp(ops_, std::move(op));
    return *this;
}

qsizetype Delta::length() const
{
    qsizetype n = 0;
    for (const DeltaOp& op : ops_)
        n += op.length();
    return n;
}

QString Delta::plainText(EmbedText embeds) const
{
    QString out;
    out.reserve(length());
    for (const DeltaOp& op : ops_) {
        if (op.isTextInsert())
            out += op.text;
        else if (op.isEmbed() && embeds == EmbedText::Placeholder)
            out += embedPlaceholder;
    }
    return out;
}

QString Delta::plainText(const std::function<QString(const DeltaOp&)>& embedText) const
{
    QString out;
    for (const DeltaOp& op : ops_) {
        if (op.isTextInsert())
            out += op.text;
        else if (op.isEmbed())
            out += embedText(op);
    }
    return out;
}

Delta Delta::slice(qsizetype start, qsizetype end) const
{
    start = std::max<qsizetype>(start, 0);
    Delta out;
    delta::OpIterator it(ops_);
    qsizetype index = 0;
    while (index < end && it.hasNext()) {
        // next() may give less than asked for, so index moves by the length received. Slicing
        // "abcdef" from 2 to 5 skips 2, then takes 3 and gives "cde".
        if (index < start) {
            index += it.next(start - index).length();
        } else {
            const DeltaOp op = it.next(end - index);
            index += op.length();
            out.push(op);
        }
    }
    return out;
}

Delta Delta::normalized() const
{
    // push() also reorders: delete 1, insert "a", delete 2 becomes insert "a", delete 3, because
    // the insert moves ahead of the first delete and the second then merges into it.
    Delta out;
    out.ops_.reserve(ops_.size());
    for (const DeltaOp& op : ops_)
        out.push(op);
    return out;
}

} // namespace vantorel
