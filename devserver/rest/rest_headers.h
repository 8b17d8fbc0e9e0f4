#pragma once

#include <QHttpServerRequest>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::devserver::rest {

// The Prefer header(s): comma lists in any order; empty and unknown items are ignored.
struct Preferences {
    enum class Return { Minimal, Representation, HeadersOnly };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };

    Return returning = Return::Minimal;
    bool count = false; // exact, planned and estimated are all counted exactly
    Resolution resolution = Resolution::None;
    bool missingDefault = false; // missing=default: keys a row of an insert leaves out take the column default
    QStringList applied; // echoed in Preference-Applied

    static Preferences parse(const QHttpServerRequest& request);
};

// Which body the caller accepts. Unacceptable carries the types asked for.
struct AcceptChoice {
    enum class Kind { Array, Object, Unacceptable };
    Kind kind = Kind::Array;
    QString asked;

    static AcceptChoice parse(const QHttpServerRequest& request);
};

// Content-Range "<first>-<last>/<total>" as the clients read it ("*" for unknown parts).
QByteArray contentRange(qint64 lower, qint64 upper, std::optional<qint64> total);
// 200, 206 when fewer rows than the total came back, 416 when the offset lies past the total.
int rangeStatus(qint64 lower, qint64 upper, std::optional<qint64> total);

} // namespace vantorel::devserver::rest
