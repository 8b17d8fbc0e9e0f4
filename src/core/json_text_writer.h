#pragma once

#include "core/ordered_json.h"

#include <QByteArray>
#include <QStringView>
#include <cstring>

namespace vantorel {

// Compact JSON text appended to a byte array through one growing buffer:
// room is made ahead for the worst case of each piece and the bytes are
// written in place, strings a span at a time. The array has its true size
// again once the writer is gone (or after finish()).
class JsonTextWriter {
public:
    explicit JsonTextWriter(QByteArray& out);
    ~JsonTextWriter() { finish(); }
    JsonTextWriter(const JsonTextWriter&) = delete;
    JsonTextWriter& operator=(const JsonTextWriter&) = delete;

    void value(const OrderedJson& v);
    // The same, an object shared by many values (a note's attributes)
    // written once and copied from the first place after that.
    void sharedValue(const OrderedJson& v);
    // A string: escapes only '"', '\\', control characters and unpaired
    // surrogates, the rest as UTF-8.
    void string(QStringView s);
    void raw(const char* bytes, std::size_t n)
    {
        reserve(n);
        std::memcpy(p_, bytes, n);
        p_ += n;
    }
    template <std::size_t N>
    void literal(const char (&text)[N])
    {
        raw(text, N - 1);
    }
    void byte(char c)
    {
        reserve(1);
        *p_++ = c;
    }
    void integer(qint64 n);
    void finish();

private:
    void reserve(std::size_t n)
    {
        if (std::size_t(end_ - p_) < n)
            grow(n);
    }
    void grow(std::size_t n);

    struct Written {
        const void* object = nullptr;
        qsizetype at = 0;
        qsizetype size = 0;
    };

    QByteArray& out_;
    char* p_ = nullptr;
    char* end_ = nullptr;
    Written written_[16];
};

} // namespace vantorel
