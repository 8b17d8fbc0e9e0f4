#pragma once

#include <QDateTime>
#include <QString>

namespace vantorel::backend {

// A value on the right of a filter, in the text form the REST interface reads:
// booleans as true/false, numbers in full, timestamps as ISO 8601 with offset.
class FilterValue {
public:
    FilterValue(const QString& text) : text_(text) {}
    FilterValue(const char* text) : text_(QString::fromUtf8(text)) {}
    FilterValue(bool value) : text_(value ? QStringLiteral("true") : QStringLiteral("false")) {}
    FilterValue(int value) : text_(QString::number(value)) {}
    FilterValue(qint64 value) : text_(QString::number(value)) {}
    FilterValue(double value) : text_(QString::number(value, 'g', 17)) {}
    FilterValue(const QDateTime& moment);

    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace vantorel::backend
