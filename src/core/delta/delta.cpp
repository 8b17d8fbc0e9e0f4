#include "core/delta/delta.h"

#include "core/delta/delta_iterator.h"
#include "core/error.h"

#include <algorithm>

namespace vantorel {

namespace {

const QString kInvalid = QStringLiteral("invalid_delta");

} // namespace

Delta Delta::fromJson(const QJsonArray& ops)
{
    std::vector<DeltaOp> out;
    out.reserve(std::size_t(ops.size()));
    for (qsizetype i = 0; i < ops.size(); ++i) {
        try {
            out.push_back(DeltaOp::fromJson(ops.at(i)));
        } catch (const Error& e) {
            throw Error(e.message() + QStringLiteral(" (operation %1)").arg(i), kInvalid);
        }
    }
    return Delta(std::move(out));
}

Delta Delta::fromJson(const QJsonObject& object)
{
    const QJsonValue ops = object.value(QLatin1String("ops"));
    if (!ops.isArray())
        throw Error(QStringLiteral("Invalid Delta: \"ops\" must be a list"), kInvalid);
    return fromJson(ops.toArray());
}

Delta Delta::fromJson(const QJsonValue& value)
{
    if (value.isArray())
        return fromJson(value.toArray());
    if (value.isObject())
        return fromJson(value.toObject());
    throw Error(QStringLiteral("Invalid Delta: not a list of operations"), kInvalid);
}

QJsonArray Delta::toJson() const
{
    QJsonArray out;
    for (const DeltaOp& op : ops_)
        out.append(op.toJson());
    return out;
}

Delta& Delta::insert(const QString& text, const QJsonObject& attributes)
{
    return push(DeltaOp::insertText(text, attributes));
}

Delta& Delta::insert(const QJsonObject& embed, const QJsonObject& attributes)
{
    return push(DeltaOp::insertEmbed(embed, attributes));
}

Delta& Delta::retain(qsizetype count, const QJsonObject& attributes)
{
    return push(DeltaOp::retain(count, attributes));
}

Delta& Delta::del(qsizetype count)
{
    return push(DeltaOp::del(count));
}

Delta& Delta::push(const DeltaOp& op)
{
    if (op.length() <= 0)
        return *this;
    std::size_t index = ops_.size();
    if (index > 0) {
        DeltaOp& last = ops_.back();
        if (op.isDelete() && last.isDelete()) {
            last.count += op.count;
            return *this;
        }
        // Insert-then-delete and delete-then-insert mean the same; keeping
        // inserts first gives one form to compare and merge.
        if (last.isDelete() && op.isInsert())
            --index;
        if (index > 0) {
            DeltaOp& prev = ops_[index - 1];
            if (prev.attributes == op.attributes) {
                if (prev.isTextInsert() && op.isTextInsert()) {
                    prev.text += op.text;
                    return *this;
                }
                if (prev.isRetain() && op.isRetain()) {
                    prev.count += op.count;
                    return *this;
                }
            }
        }
    }
    ops_.insert(ops_.begin() + std::ptrdiff_t(index), op);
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
    Delta out;
    out.ops_.reserve(ops_.size());
    for (const DeltaOp& op : ops_)
        out.push(op);
    return out;
}

} // namespace vantorel
