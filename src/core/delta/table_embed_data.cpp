/*
 * Turns the loosely formed value of a table embed into a rectangular grid of strings, and back
 * into JSON. Reading goes from fromRaw, which unwraps the map, to fromMap, which turns the cells
 * into text, reads the stated counts, and then pads or cuts the columns before the rows. Anything
 * dropped because of maxRows or maxColumns is remembered in overLimit_, which copyWith and withId
 * carry along. A value without a map gives an empty table, while a count of the wrong type throws.
 */
#include "core/delta/table_embed_data.h"

#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantorel {

namespace {

// A cell's text: strings as they are, numbers as written, null empty.
QString cellText(const OrderedJson& v)
{
    switch (v.type()) {
    case OrderedJson::Type::Null: return {};
    case OrderedJson::Type::String: return v.stringRef();
    case OrderedJson::Type::Number: return QString::fromUtf8(v.numberText());
    case OrderedJson::Type::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QString::fromUtf8(v.toJsonText());
    }
}

// Up to four looks: the value, then after each of up to three JSON decodings.
std::optional<OrderedJson> extractMap(OrderedJson value)
{
    for (int pass = 0; pass < 4; ++pass) {
        if (value.isObject())
            return value;
        // Only text can be decoded further, so an array or number ends the search at once. A map
        // wrapped in three layers of JSON text is still found; a fourth layer is not opened.
        if (!value.isString() || pass == 3)
            return std::nullopt;
        try {
            value = OrderedJson::fromJsonText(value.stringRef());
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QList<QStringList> normalizeCells(const OrderedJson& value, bool& cut)
{
    QList<QStringList> rows;
    if (!value.isArray())
        return rows;
    for (const OrderedJson& element : value.elements()) {
        // Tested before a row is added, so a table of exactly maxRows rows is not marked as cut.
        if (rows.size() == TableEmbedData::maxRows) {
            cut = true;
            break;
        }
        QStringList row;
        if (element.isArray()) {
            for (const OrderedJson& item : element.elements())
                row.append(cellText(item));
        } else if (element.isObject()) {
            std::vector<const OrderedJson::Member*> members;
            for (const auto& m : element.members())
                members.push_back(&m);
            // An object row becomes cells in key order, not stored order. Keys compare as text, so
            // "c10" comes before "c2".
            std::stable_sort(members.begin(), members.end(),
                             [](const auto* a, const auto* b) { return a->key < b->key; });
            for (const auto* m : members)
                row.append(cellText(m->value));
        } else {
            row.append(cellText(element));
        }
        if (row.size() > TableEmbedData::maxColumns) {
            row.resize(TableEmbedData::maxColumns);
            cut = true;
        }
        rows.append(row);
    }
    return rows;
}

// A count under "rows" or "columns": absent for a missing or null value, cut
// toward zero; anything but a number fails the read.
std::optional<double> countOf(const OrderedJson& map, QStringView key)
{
    const OrderedJson* v = map.find(key);
    if (!v || v->isNull())
        return std::nullopt;
    if (!v->isNumber())
        throw Error(QStringLiteral("표의 \"%1\" 값이 숫자가 아닙니다").arg(key), QStringLiteral("type"));
    // A count of 2.9 becomes 2. It stays a double so that the caller can clamp a huge number
    // before converting it to an integer.
    return std::trunc(v->toDouble());
}

} // namespace

TableEmbedData::TableEmbedData(QList<QStringList> cells, QString id) : cells_(std::move(cells)), id_(std::move(id)) {}

TableEmbedData TableEmbedData::create(int rows, int columns, QString id)
{
    // Zero or negative sizes become 1, so a new table has at least one cell.
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    QList<QStringList> cells(rows, QStringList(columns, QString()));
    return TableEmbedData(std::move(cells), std::move(id));
}

TableEmbedData TableEmbedData::fromRaw(const OrderedJson& value)
{
    if (const std::optional<OrderedJson> map = extractMap(value))
        return fromMap(*map);
    return {};
}

TableEmbedData TableEmbedData::fromMap(const OrderedJson& map)
{
    const OrderedJson* idValue = map.find(u"id");
    QString id = idValue ? cellText(*idValue) : QString();
    bool cut = false;
    QList<QStringList> cells = normalizeCells(map.value(u"cells"), cut);
    const std::optional<double> rows = countOf(map, u"rows");
    const std::optional<double> columns = countOf(map, u"columns");

    // Columns: the larger of "columns" and the longest row, never shortening a row.
    qsizetype longest = 0;
    // Rows that "rows" cuts off further down still count here, so a long one widens the rows that
    // remain.
    for (const QStringList& row : cells)
        longest = std::max(longest, row.size());
    double target = std::max<double>(columns.value_or(0), double(longest));
    // With no width known but rows asked for, one column is assumed: {"rows": 2} gives two rows of
    // one empty cell.
    if (target == 0 && rows.value_or(0) > 0)
        target = 1;
    if (target > maxColumns) {
        target = maxColumns;
        cut = true;
    }
    // Every row is filled up to the same width, which readers such as pipeTable need because they
    // index each row up to columnCount(). Cells [["a"],["b","c"]] with "columns" 1 and "rows" 3
    // become three rows of two.
    const qsizetype c = qsizetype(target);
    if (c > 0)
        for (QStringList& row : cells)
            while (row.size() < c)
                row.append(QString());

    // Rows: padded or cut to "rows" when it is positive.
    double wanted = rows.value_or(double(cells.size()));
    // Only a stated "rows" can exceed the limit here, since normalizeCells has already capped the
    // cells.
    if (wanted > maxRows) {
        wanted = maxRows;
        cut = true;
    }
    const qsizetype r = qsizetype(wanted);
    while (cells.size() < r)
        cells.append(QStringList(c, QString()));
    // Zero or negative "rows" leaves the cells as they are. Cutting down to a smaller stated count
    // follows the map's own wish, so `cut` is not set for it.
    if (r > 0 && r < cells.size())
        cells.resize(r);

    TableEmbedData data(std::move(cells), std::move(id));
    data.overLimit_ = cut;
    return data;
}

OrderedJson TableEmbedData::toJson() const
{
    OrderedJson::Array rows;
    rows.reserve(cells_.size());
    for (const QStringList& row : cells_) {
        OrderedJson::Array cells;
        cells.reserve(row.size());
        // Cells go out as strings, so a cell read from the number 5 is written back as "5".
        for (const QString& cell : row)
            cells.emplace_back(cell);
        rows.emplace_back(std::move(cells));
    }
    OrderedJson out = OrderedJson::object();
    out.insert(QStringLiteral("id"), OrderedJson(id_));
    out.insert(QStringLiteral("rows"), OrderedJson(rowCount()));
    out.insert(QStringLiteral("columns"), OrderedJson(columnCount()));
    out.insert(QStringLiteral("cells"), OrderedJson(std::move(rows)));
    return out;
}

QString TableEmbedData::toJsonText() const
{
    return QString::fromUtf8(toJson().toJsonText());
}

TableEmbedData TableEmbedData::copyWith(QList<QStringList> cells) const
{
    // The new cells are taken as given, without the padding and limits of fromMap; the caller must
    // pass rows of equal length.
    TableEmbedData next(std::move(cells), id_);
    next.overLimit_ = overLimit_;
    return next;
}

TableEmbedData TableEmbedData::withId(QString id) const
{
    TableEmbedData next = *this;
    next.id_ = std::move(id);
    return next;
}

} // namespace vantorel
