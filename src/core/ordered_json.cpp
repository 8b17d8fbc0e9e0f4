/*
 * Holds a JSON value as a type tag plus its data, and converts it from and to text and Qt's JSON
 * classes. Numbers keep their written text beside a double, so they are written back unchanged.
 * Arrays and objects sit behind shared pointers: copying a value shares them, and mutableArray()
 * and mutableObject() make a private copy before a change if another value still holds them. Text
 * goes first to json_dom::read(), and Reader parses it from the start when that gives no value;
 * lists of objects go straight to Reader, which hands members to a visitor one by one.
 */
#include "core/ordered_json.h"

#include "core/error.h"
#include "core/json_dom.h"
#include "core/json_text_writer.h"

#include <QJsonArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace vantorel {

namespace {

// elements() and members() return these by reference for a value of another type, so callers can
// loop without checking the type.
const OrderedJson::Array kNoElements;
const OrderedJson::Object kNoMembers;
// Bounds the recursion of Reader: in document(), 512 nested arrays or objects are accepted and the
// 513th fails.
constexpr int kMaxDepth = 512;

// Gives the shortest digits that read back as the same double. A whole value gets ".0" so that
// isInteger() still tells it from an integer: 3.0 becomes "3.0", not "3", while 1e+30 is already
// marked by its 'e'.
QByteArray doubleText(double value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null"); // as JSON.stringify writes them
    QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains('.') && !text.contains('e') && !text.contains('n') && !text.contains('i'))
        text += ".0";
    return text;
}

// A recursive descent parser over [begin, end) in which all methods move the one cursor p_. A read
// method starts on the first byte of its item and leaves p_ just past the last. The text need not
// end in a null byte, so p_ is compared with end_ before it is read. keys_ holds views into the
// text, which must therefore outlive the reader.
class Reader {
public:
    Reader(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

    OrderedJson document()
    {
        skipSpace();
        OrderedJson value = readValue(0);
        skipSpace();
        if (p_ != end_)
            fail("text after the value");
        return value;
    }

    // Nothing is collected: each member goes to the visitor as soon as it is read, and end()
    // closes each object. When a later part of the text is malformed, the visitor has already
    // received what came before it.
    void objectList(OrderedJson::ObjectListReader& visitor)
    {
        skipSpace();
        if (p_ == end_ || *p_ != '[')
            fail("expected a list");
        ++p_;
        skipSpace();
        // The empty list is handled apart because the loop demands an element at once; for the
        // same reason a comma just before the ']' is an error.
        if (p_ != end_ && *p_ == ']') {
            ++p_;
        } else {
            for (std::size_t index = 0;; ++index) {
                skipSpace();
                if (p_ == end_ || *p_ != '{') {
                    if (p_ == end_)
                        fail("unexpected end");
                    readValue(1); // malformed text fails here first
                    visitor.notAnObject(index);
                }
                eachMember(1, [&](QString&& key, OrderedJson&& value) {
                    visitor.member(std::move(key), std::move(value));
                });
                visitor.end();
                if (!another(']', "expected ',' or ']'"))
                    break;
            }
        }
        skipSpace();
        if (p_ != end_)
            fail("text after the value");
    }

private:
    [[noreturn]] void fail(const char* why) const
    {
        // The offset counts bytes of the UTF-8 text from zero, not characters, and shows where the
        // cursor stood.
        throw Error(QStringLiteral("Invalid JSON at byte %1: %2").arg(p_ - begin_).arg(QLatin1String(why)),
                    QStringLiteral("invalid_json"));
    }

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    void expectWord(const char* word, std::size_t n)
    {
        // Only the word itself is checked. In "nullx" the x is left over, and the caller rejects
        // it when it looks for a separator or the end of the text.
        if (std::size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            fail("unexpected character");
        p_ += n;
    }

    // depth is the number of containers already open around the value, so only '{' and '[' raise
    // it. Callers skip white space first.
    OrderedJson readValue(int depth)
    {
        if (p_ == end_)
            fail("unexpected end");
        switch (*p_) {
        case '{': return readObject(depth + 1);
        case '[': return readArray(depth + 1);
        case '"': return OrderedJson(readString());
        case 't': expectWord("true", 4); return OrderedJson(true);
        case 'f': expectWord("false", 5); return OrderedJson(false);
        case 'n': expectWord("null", 4); return OrderedJson();
        default: return readNumber();
        }
    }

    OrderedJson readObject(int depth)
    {
        json_dom::MemberList members;
        members.reserve(2);
        eachMember(depth, [&](QString&& key, OrderedJson&& value) { members.add(std::move(key), std::move(value)); });
        return members.take();
    }

    // An object's members in order, from its '{' to past its '}'.
    template <typename OnMember>
    void eachMember(int depth, OnMember&& onMember)
    {
        if (depth > kMaxDepth)
            fail("nested too deep");
        ++p_;
        skipSpace();
        // Must come before the loop, which insists on a key; "{}" would fail there, as a trailing
        // comma does.
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return;
        }
        do {
            skipSpace();
            if (p_ == end_ || *p_ != '"')
                fail("expected a key");
            QString key = readKey();
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':'");
            ++p_;
            skipSpace();
            // std::move() is only a cast here, so key is still whole whichever argument is
            // evaluated first. A repeated key is passed on like the others; dealing with it is up
            // to onMember.
            onMember(std::move(key), readValue(depth));
        } while (another('}', "expected ',' or '}'"));
    }

    // After an element: true at a ',' (another follows), false past the closing bracket.
    bool another(char close, const char* expected)
    {
        skipSpace();
        if (p_ == end_)
            fail("unexpected end");
        if (*p_ == ',') {
            ++p_;
            return true;
        }
        if (*p_ != close)
            fail(expected);
        ++p_;
        return false;
    }

    OrderedJson readArray(int depth)
    {
        if (depth > kMaxDepth)
            fail("nested too deep");
        ++p_;
        OrderedJson::Array elements;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return OrderedJson(std::move(elements));
        }
        for (;;) {
            skipSpace();
            elements.push_back(readValue(depth));
            if (!another(']', "expected ',' or ']'"))
                return OrderedJson(std::move(elements));
        }
    }

    // Checks the JSON number grammar by hand and passes on the exact bytes: "1.50e3" stays
    // "1.50e3". A leading '+', a bare '.' and a missing exponent digit all fail.
    OrderedJson readNumber()
    {
        const char* start = p_;
        if (p_ != end_ && *p_ == '-')
            ++p_;
        if (p_ == end_ || !isDigit(*p_))
            fail("unexpected character");
        // A leading zero stands alone: from "012" only "0" is taken, and the caller then fails on
        // the '1'.
        if (*p_ == '0')
            ++p_;
        else
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !isDigit(*p_))
                fail("digit expected after '.'");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !isDigit(*p_))
                fail("digit expected in exponent");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        return OrderedJson::numberFromText(QByteArray(start, p_ - start));
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Keys repeat ("insert", "attributes", "bold"): a short plain one is made
    // once per text and shared after that.
    QString readKey()
    {
        const char* start = p_ + 1;
        const char* q = start;
        // Looks ahead with q while p_ stays on the opening quote, so readString() can still start
        // over if the key has an escape, a control character or more than 32 bytes.
        while (q != end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20 && q - start < 32)
            ++q;
        if (q == end_ || *q != '"')
            return readString();
        const std::string_view raw(start, std::size_t(q - start));
        // Raw bytes are compared, which spares decoding a known key. The QString returned shares
        // its data with the stored one.
        for (const auto& [view, key] : keys_)
            if (view == raw) {
                // Leaves the cursor past the closing quote, just as readString() would.
                p_ = q + 1;
                return key;
            }
        QString key = readString();
        // The limit keeps the linear search short in a text with many different keys; keys beyond
        // it are decoded each time.
        if (keys_.size() < 64)
            keys_.emplace_back(raw, key);
        return key;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Works in two stages. The first loop scans for the closing quote and, if no backslash turns
    // up, converts the text in one go. At a backslash, or at the end of the text, the second loop
    // takes over with what was scanned so far.
    QString readString()
    {
        ++p_; // the opening quote
        const char* start = p_;
        bool ascii = true;
        while (p_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                // For bytes below 0x80 Latin-1 and UTF-8 agree, so the simpler conversion gives
                // the same string.
                QString s = ascii ? QString::fromLatin1(start, p_ - start) : QString::fromUtf8(start, p_ - start);
                ++p_;
                return s;
            }
            if (c == '\\')
                break;
            if (c < 0x20)
                fail("control character in a string");
            ascii = ascii && c < 0x80;
            ++p_;
        }
        // With escapes: the plain stretches go in as UTF-8, escapes one by one.
        QString out = QString::fromUtf8(start, p_ - start);
        for (;;) {
            if (p_ == end_)
                fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                const char* run = p_;
                // The run stops only at ASCII bytes, so it never cuts a multi-byte UTF-8 character
                // in two. A control character ends it as well and is rejected on the next round.
                while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
                    ++p_;
                out += QString::fromUtf8(run, p_ - run);
                continue;
            }
            ++p_;
            if (p_ == end_)
                fail("unterminated string");
            switch (*p_++) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                // All four digits must be there before p_[i] is read. They give at most 0xFFFF,
                // which fits one UTF-16 unit: 00e9 ends as 14 * 16 + 9 = 233.
                if (end_ - p_ < 4)
                    fail("short \\u escape");
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(p_[i]);
                    if (d < 0)
                        fail("bad \\u escape");
                    code = code * 16 + d;
                }
                p_ += 4;
                out += QChar(char16_t(code)); // surrogates pair up as UTF-16 does
                break;
            }
            // Steps back so that the reported offset is that of the character after the backslash:
            // for "\x" at the start of the text, byte 2.
            default: --p_; fail("bad escape");
            }
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<std::pair<std::string_view, QString>> keys_;
};

} // namespace

OrderedJson::OrderedJson(bool value) : type_(Type::Bool), bool_(value) {}

OrderedJson::OrderedJson(int value) : OrderedJson(qint64(value)) {}

// The text is exact for every qint64, while the double beside it may be rounded for large values.
OrderedJson::OrderedJson(qint64 value)
    : type_(Type::Number), number_(double(value)), data_(QByteArray::number(value))
{
}

OrderedJson::OrderedJson(double value) : type_(Type::Number), number_(value), data_(doubleText(value))
{
    // JSON has no infinity or NaN, so such a value becomes a real Null rather than a Number whose
    // text is "null".
    if (!std::isfinite(value))
        *this = OrderedJson();
}

OrderedJson::OrderedJson(QString value) : type_(Type::String), data_(std::move(value)) {}

OrderedJson::OrderedJson(Array values)
    : type_(Type::Array), data_(std::make_shared<Array>(std::move(values)))
{
}

OrderedJson::OrderedJson(Object members)
    : type_(Type::Object), data_(std::make_shared<Object>(std::move(members)))
{
}

// For another type this is a shared empty string, so an empty result does not prove that the value
// is a string.
const QString& OrderedJson::stringRef() const
{
    static const QString none;
    const QString* text = std::get_if<QString>(&data_);
    return text ? *text : none;
}

const QByteArray& OrderedJson::numberText() const
{
    static const QByteArray none;
    const QByteArray* literal = std::get_if<QByteArray>(&data_);
    return literal ? *literal : none;
}

// The literal is not checked here, so it must already be a valid JSON number. It is kept beside
// the double read from it: "1.10" compares as 1.1 in equivalent() but is written as 1.10.
OrderedJson OrderedJson::numberFromText(QByteArray literal)
{
    OrderedJson v;
    v.type_ = Type::Number;
    double d = 0;
    std::from_chars(literal.constData(), literal.constData() + literal.size(), d);
    v.number_ = d;
    v.data_ = std::move(literal);
    return v;
}

OrderedJson OrderedJson::emptyObject()
{
    return OrderedJson(Object{});
}

// Judged by the written form, not by the value: 1000 is an integer, 1000.0 and 1e3 are not.
bool OrderedJson::isInteger() const
{
    const QByteArray& literal = numberText();
    return isNumber() && !literal.contains('.') && !literal.contains('e') && !literal.contains('E');
}

// Reads the text rather than the double, which could not hold 9007199254740993 exactly. A number
// with a fraction is cut toward zero, so 2.9 gives 2; the fallback is for values that are not
// numbers.
qint64 OrderedJson::toInteger(qint64 fallback) const
{
    if (!isNumber())
        return fallback;
    if (isInteger()) {
        qint64 v = 0;
        const QByteArray& literal = numberText();
        const auto r = std::from_chars(literal.constData(), literal.constData() + literal.size(), v);
        if (r.ec == std::errc())
            return v;
    }
    return qint64(number_);
}

// Counts elements or members; a string gives 0, not its length.
qsizetype OrderedJson::size() const
{
    if (isArray())
        return qsizetype(arrayData()->size());
    if (isObject())
        return qsizetype(objectData()->size());
    return 0;
}

const OrderedJson::Array& OrderedJson::elements() const
{
    return isArray() ? *arrayData() : kNoElements;
}

const OrderedJson::Object& OrderedJson::members() const
{
    return isObject() ? *objectData() : kNoMembers;
}

// Searches in member order and returns the first match. The pointer leads into this value's own
// storage, so it must not be used after the value is changed or destroyed.
const OrderedJson* OrderedJson::find(QStringView key) const
{
    if (!isObject())
        return nullptr;
    for (const Member& m : *objectData())
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// A missing key and a member that is null both come back as Null; find() tells them apart.
OrderedJson OrderedJson::value(QStringView key) const
{
    const OrderedJson* v = find(key);
    return v ? *v : OrderedJson();
}

// The gate for every change to an array. A value of another type is replaced by an empty array,
// and its old content is dropped.
OrderedJson::Array& OrderedJson::mutableArray()
{
    if (!isArray()) {
        *this = OrderedJson(Array{});
    } else if (arrayData().use_count() > 1) {
        // Other values still hold this array and must not see the change. The copy is one level
        // deep: nested containers stay shared until they are changed themselves.
        data_ = std::make_shared<Array>(*arrayData());
    }
    return *arrayData();
}

// Does for objects what mutableArray() does for arrays.
OrderedJson::Object& OrderedJson::mutableObject()
{
    if (!isObject()) {
        *this = OrderedJson(Object{});
    } else if (objectData().use_count() > 1) {
        data_ = std::make_shared<Object>(*objectData());
    }
    return *objectData();
}

// An existing key keeps its place and a new one goes to the end: setting a to 3 in {"a":1,"b":2}
// gives {"a":3,"b":2}. The search is linear in the number of members.
OrderedJson& OrderedJson::insert(const QString& key, OrderedJson value)
{
    Object& members = mutableObject();
    for (Member& m : members) {
        if (m.key == key) {
            m.value = std::move(value);
            return *this;
        }
    }
    members.push_back({key, std::move(value)});
    return *this;
}

// Goes through insert() so that keys end up unique, unlike the constructor, which takes the list
// as it is. From a:1, b:2, a:3 comes {"a":3,"b":2}.
OrderedJson OrderedJson::object(Object members)
{
    OrderedJson o = emptyObject();
    for (Member& m : members)
        o.insert(m.key, std::move(m.value));
    return o;
}

bool OrderedJson::remove(QStringView key)
{
    // An absent key returns before mutableObject() could copy shared members for nothing. It also
    // ensures that find_if() below has a match, as erase() needs one.
    if (!contains(key))
        return false;
    Object& members = mutableObject();
    members.erase(std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.key == key; }));
    return true;
}

OrderedJson& OrderedJson::append(OrderedJson value)
{
    mutableArray().push_back(std::move(value));
    return *this;
}

// An empty result from json_dom::read() is not yet an error: Reader then parses the whole text
// again and either returns the value or throws with the byte offset.
OrderedJson OrderedJson::fromJsonText(QByteArrayView utf8)
{
    if (std::optional<OrderedJson> value = json_dom::read(utf8))
        return std::move(*value);
    return Reader(utf8.data(), utf8.data() + utf8.size()).document();
}

void OrderedJson::readObjectList(QByteArrayView utf8, ObjectListReader& reader)
{
    Reader(utf8.data(), utf8.data() + utf8.size()).objectList(reader);
}

OrderedJson OrderedJson::fromJsonText(const QString& text)
{
    // The temporary byte array lives until the full expression ends, so the view stays valid for
    // the whole parse.
    return fromJsonText(QByteArrayView(text.toUtf8()));
}

void OrderedJson::writeJsonText(QByteArray& out) const
{
    // The writer is a temporary, destroyed at the end of this statement; its destructor trims out
    // to the real length before the caller sees it. Text already in out is kept.
    JsonTextWriter(out).value(*this);
}

QByteArray OrderedJson::toJsonText() const
{
    QByteArray out;
    writeJsonText(out);
    return out;
}

OrderedJson::OrderedJson(const QJsonObject& object) : OrderedJson(fromQJson(object)) {}

OrderedJson OrderedJson::fromQJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return OrderedJson(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // QJson keeps no trace of the written form: a whole value reads as an integer.
        if (std::floor(d) == d && std::abs(d) < 9007199254740992.0)
            return OrderedJson(qint64(d));
        // Fractions and very large values come here, so 0.5 stays a double.
        return OrderedJson(d);
    }
    case QJsonValue::String: return OrderedJson(value.toString());
    case QJsonValue::Array: {
        Array out;
        const QJsonArray a = value.toArray();
        out.reserve(std::size_t(a.size()));
        for (const QJsonValue& v : a)
            out.push_back(fromQJson(v));
        return OrderedJson(std::move(out));
    }
    case QJsonValue::Object: {
        Object out;
        const QJsonObject o = value.toObject();
        out.reserve(std::size_t(o.size()));
        // QJsonObject iterates in key order, so the members come out sorted by key, not in the
        // order they were once written.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            out.push_back({it.key(), fromQJson(*it)});
        return OrderedJson(std::move(out));
    }
    // Null and Undefined both become Null.
    default: return OrderedJson();
    }
}

QJsonValue OrderedJson::toQJson() const
{
    switch (type_) {
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Bool: return QJsonValue(bool_);
    // An integer is passed as qint64, so large values are not rounded by way of the double.
    case Type::Number: return isInteger() ? QJsonValue(toInteger()) : QJsonValue(number_);
    case Type::String: return QJsonValue(stringRef());
    case Type::Array: {
        QJsonArray a;
        for (const OrderedJson& v : *arrayData())
            a.append(v.toQJson());
        return a;
    }
    case Type::Object: return toQJsonObject();
    }
    return {};
}

// QJsonObject sorts by key, so the member order is lost, and of a repeated key only the last value
// remains.
QJsonObject OrderedJson::toQJsonObject() const
{
    QJsonObject o;
    for (const Member& m : members())
        o.insert(m.key, m.value.toQJson());
    return o;
}

bool operator==(const OrderedJson& a, const OrderedJson& b)
{
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case OrderedJson::Type::Null: return true;
    case OrderedJson::Type::Bool: return a.bool_ == b.bool_;
    case OrderedJson::Type::Number: return a.numberText() == b.numberText();
    case OrderedJson::Type::String: return a.stringRef() == b.stringRef();
    case OrderedJson::Type::Array: return a.arrayData() == b.arrayData() || *a.arrayData() == *b.arrayData();
    case OrderedJson::Type::Object: {
        if (a.objectData() == b.objectData())
            return true;
        const auto& x = *a.objectData();
        const auto& y = *b.objectData();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].key != y[i].key || !(x[i].value == y[i].value))
                return false;
        return true;
    }
    }
    return false;
}

// The loose comparison: numbers match by value, so 1 equals 1.0, and members match in whatever
// order they stand, at every level.
bool OrderedJson::equivalent(const OrderedJson& a, const OrderedJson& b)
{
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case Type::Number: return a.number_ == b.number_;
    case Type::Array: {
        const auto& x = a.elements();
        const auto& y = b.elements();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), equivalent);
    }
    case Type::Object: {
        const auto& x = a.members();
        if (x.size() != b.members().size())
            return false;
        // With equal sizes, finding each key of a in b is enough to show the same set of keys,
        // provided that no key repeats.
        for (const Member& m : x) {
            const OrderedJson* other = b.find(m.key);
            if (!other || !equivalent(m.value, *other))
                return false;
        }
        return true;
    }
    // Null, Bool and String hold nothing nested, so the strict comparison serves for them.
    default: return a == b;
    }
}

} // namespace vantorel
