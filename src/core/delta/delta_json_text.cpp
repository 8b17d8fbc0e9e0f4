// The stored text of a Delta: read with simdjson straight into operations,
// written through one growing buffer.

#include "core/delta/delta.h"

#include "core/error.h"
#include "core/json_dom.h"
#include "core/json_text_writer.h"

namespace vantorel {

namespace {

const QString kInvalid = QStringLiteral("invalid_delta");

// Builds operations from the members of each op object as OrderedJson's own
// reader meets them: the path of texts simdjson refuses, and of every
// invalid operation, so the errors stay those of DeltaOp::fromMembers.
class OpListReader : public OrderedJson::ObjectListReader {
public:
    std::vector<DeltaOp> ops;

    void member(QString&& key, OrderedJson&& value) override
    {
        if (key == QLatin1String("insert"))
            insert_ = std::move(value);
        else if (key == QLatin1String("attributes"))
            attributes_ = std::move(value);
        else if (key == QLatin1String("retain"))
            retain_ = std::move(value);
        else if (key == QLatin1String("delete"))
            delete_ = std::move(value);
    }

    void end() override
    {
        try {
            ops.push_back(DeltaOp::fromMembers(insert_ ? &*insert_ : nullptr, retain_ ? &*retain_ : nullptr,
                                               delete_ ? &*delete_ : nullptr, attributes_ ? &*attributes_ : nullptr));
        } catch (const Error& e) {
            throw Error(e.message() + QStringLiteral(" (operation %1)").arg(ops.size()), kInvalid);
        }
        insert_.reset();
        attributes_.reset();
        retain_.reset();
        delete_.reset();
    }

    [[noreturn]] void notAnObject(std::size_t index) override
    {
        throw Error(QStringLiteral("Invalid Delta operation: not an object (operation %1)").arg(index), kInvalid);
    }

private:
    std::optional<OrderedJson> insert_, attributes_, retain_, delete_;
};

// A retain's or delete's count as DeltaOp::fromMembers accepts it (a
// positive whole number up to 9e15, 2.0 and 2e0 included), or 0.
qsizetype countOf(simdjson::dom::element e)
{
    using simdjson::dom::element_type;
    if (e.type() == element_type::INT64) {
        const std::int64_t n = e.get_int64().value_unsafe();
        return n >= 1 && double(n) <= 9e15 ? qsizetype(n) : 0;
    }
    if (e.type() == element_type::DOUBLE) {
        const double d = e.get_double().value_unsafe();
        if (d < 1 || d > 9e15 || d != double(qint64(d)))
            return 0;
        return qsizetype(d);
    }
    return 0; // not a number, or an integer past 9e15
}

// One op object; false where DeltaOp::fromMembers would refuse it. A
// repeated key takes its last value, as the members reader does.
bool readOp(json_dom::Walker& walker, simdjson::dom::element e, DeltaOp& op)
{
    if (!e.is_object())
        return false;
    enum class Member { Absent, Valid, Invalid };
    Member insert = Member::Absent, retain = Member::Absent, del = Member::Absent, attributes = Member::Absent;
    qsizetype retainCount = 0, deleteCount = 0;
    const simdjson::dom::object object = e.get_object().value_unsafe();
    walker.pass(1); // '{'
    bool first = true;
    for (const simdjson::dom::key_value_pair member : object) {
        walker.pass(first ? 2 : 3); // [','] key ':'
        first = false;
        const std::string_view key = member.key;
        const simdjson::dom::element value = member.value;
        if (key == "insert") {
            if (value.is_string()) {
                const std::string_view s = value.get_string().value_unsafe();
                op.text = walker.text(s);
                op.embed.reset();
                walker.pass(1);
                insert = Member::Valid;
            } else if (value.is_object()) {
                op.text.clear();
                op.embed = walker.value(value);
                insert = Member::Valid;
            } else {
                walker.skip(value);
                insert = Member::Invalid;
            }
        } else if (key == "attributes") {
            if (value.is_object()) {
                op.attributes = walker.sharedObject(value);
                attributes = Member::Valid;
            } else {
                op.attributes = OrderedJson();
                attributes = value.is_null() ? Member::Valid : Member::Invalid;
                walker.skip(value);
            }
        } else if (key == "retain" || key == "delete") {
            const qsizetype count = countOf(value);
            walker.skip(value);
            (key == "retain" ? retainCount : deleteCount) = count;
            (key == "retain" ? retain : del) = count > 0 ? Member::Valid : Member::Invalid;
        } else {
            walker.skip(value);
        }
    }
    walker.pass(1); // '}'

    if (int(insert != Member::Absent) + int(retain != Member::Absent) + int(del != Member::Absent) != 1)
        return false;
    if (del != Member::Absent) {
        if (del == Member::Invalid)
            return false;
        op = DeltaOp::del(deleteCount);
        return true;
    }
    if (attributes == Member::Invalid || insert == Member::Invalid || retain == Member::Invalid)
        return false;
    if (op.attributes.isEmpty())
        op.attributes = OrderedJson(); // empty attributes are stored as none
    if (retain == Member::Valid) {
        op.type = DeltaOp::Type::Retain;
        op.count = retainCount;
        op.text.clear();
    }
    return true;
}

// The list form, or nullopt where the members reader must give the answer.
std::optional<std::vector<DeltaOp>> readOps(QByteArrayView utf8)
{
    json_dom::Walker walker(utf8);
    if (!walker.ok() || !walker.root().is_array())
        return std::nullopt;
    const simdjson::dom::array list = walker.root().get_array().value_unsafe();
    std::vector<DeltaOp> ops;
    ops.reserve(list.size());
    walker.pass(1); // '['
    for (const simdjson::dom::element e : list) {
        if (!ops.empty())
            walker.pass(1); // ','
        DeltaOp& op = ops.emplace_back();
        if (!readOp(walker, e, op))
            return std::nullopt;
    }
    return ops;
}

} // namespace

Delta Delta::fromJsonText(QByteArrayView utf8)
{
    // The list form is read op by op; the object form {"ops": [...]} as a whole.
    qsizetype i = 0;
    while (i < utf8.size() && (utf8[i] == ' ' || utf8[i] == '\n' || utf8[i] == '\r' || utf8[i] == '\t'))
        ++i;
    if (i < utf8.size() && utf8[i] == '[') {
        if (std::optional<std::vector<DeltaOp>> ops = readOps(utf8))
            return Delta(std::move(*ops));
        OpListReader reader;
        OrderedJson::readObjectList(utf8, reader);
        return Delta(std::move(reader.ops));
    }
    return fromJson(OrderedJson::fromJsonText(utf8));
}

QByteArray Delta::toJsonText() const
{
    QByteArray out;
    out.reserve(length() + qsizetype(ops_.size()) * 24);
    JsonTextWriter w(out);
    w.byte('[');
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        const DeltaOp& op = ops_[i];
        if (i)
            w.byte(',');
        switch (op.type) {
        case DeltaOp::Type::Insert:
            w.literal("{\"insert\":");
            if (op.embed)
                w.value(*op.embed);
            else
                w.string(op.text);
            break;
        case DeltaOp::Type::Retain:
            w.literal("{\"retain\":");
            w.integer(op.count);
            break;
        case DeltaOp::Type::Delete:
            w.literal("{\"delete\":");
            w.integer(op.count);
            break;
        }
        if (!op.isDelete() && !op.attributes.isEmpty()) {
            w.literal(",\"attributes\":");
            w.sharedValue(op.attributes);
        }
        w.byte('}');
    }
    w.byte(']');
    w.finish();
    return out;
}

} // namespace vantorel
