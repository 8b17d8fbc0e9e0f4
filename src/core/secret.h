#pragma once

#include <QString>

namespace vantorel {

// A value that must never reach a log line, a toast or a label. It has no
// implicit conversion; reading it is spelled out with reveal().
class Secret {
public:
    Secret() = default;
    explicit Secret(QString value) : value_(std::move(value)) {}

    const QString& reveal() const noexcept { return value_; }
    bool isEmpty() const noexcept { return value_.isEmpty(); }
    bool operator==(const Secret& other) const = default;

private:
    QString value_;
};

} // namespace vantorel
