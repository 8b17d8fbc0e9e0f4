#pragma once

#include "core/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vantorel {

// The value of a "table" embed: a grid of text cells with an id that finds
// the table in its note. The reader is tolerant: whatever the embed holds
// (the object, its JSON text, that text encoded once or twice more) becomes
// a well-formed grid whose rows all have one length.
//
// A grid is at most maxRows by maxColumns. A stored table beyond that (or
// one whose "rows" asks for more) is read cut to the limits and marked
// overLimit: it is shown, never edited and never written back.
class TableEmbedData {
public:
    static constexpr int maxRows = 1000;
    static constexpr int maxColumns = 50;

    TableEmbedData() = default;
    TableEmbedData(QList<QStringList> cells, QString id);

    // A rows by columns grid of empty cells; a count of 0 or less counts as 1.
    // Counts beyond the limits are the caller's to refuse.
    static TableEmbedData create(int rows, int columns, QString id);

    // Reads any embed value; unreadable input gives an empty table. Throws
    // vantorel::Error when "rows" or "columns" holds something other than a number.
    static TableEmbedData fromRaw(const OrderedJson& value);
    static TableEmbedData fromMap(const OrderedJson& map);

    const QString& id() const { return id_; }
    const QList<QStringList>& cells() const { return cells_; }
    int rowCount() const { return int(cells_.size()); }
    int columnCount() const { return cells_.isEmpty() ? 0 : int(cells_.first().size()); }
    bool isEmpty() const { return rowCount() == 0 || columnCount() == 0; }
    bool overLimit() const { return overLimit_; }

    // {"id","rows","columns","cells"} in that order.
    OrderedJson toJson() const;
    QString toJsonText() const;
    TableEmbedData copyWith(QList<QStringList> cells) const;
    TableEmbedData withId(QString id) const;
    QList<QStringList> cloneCells() const { return cells_; }

    bool operator==(const TableEmbedData&) const = default;

private:
    QList<QStringList> cells_;
    QString id_;
    bool overLimit_ = false;
};

} // namespace vantorel
