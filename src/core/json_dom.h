#pragma once

#include "core/ordered_json.h"

#include <QHash>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <vector>

namespace vantorel::json_dom {

// A JSON text read by simdjson's DOM, walked in document order. The DOM keeps
// values and member order but not where a token stands in the text, which a
// number's written form needs ("350.0", "1e3", "-0"); the walk follows
// simdjson's token positions alongside. A text simdjson refuses is left to
// OrderedJson's own reader, which gives the error, or reads what only it
// takes (bytes that are not UTF-8, an unpaired \u surrogate, a number past
// the range of a double). Both allow nesting 512 deep.
class Walker {
public:
    explicit Walker(QByteArrayView utf8);
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    bool ok() const { return ok_; }
    simdjson::dom::element root() const { return root_; }

    // The value `e` at the walk's place, converted; the walk moves past it.
    OrderedJson value(simdjson::dom::element e);
    // The same for an object, objects of the same text read once and shared
    // (a note's attributes repeat).
    OrderedJson sharedObject(simdjson::dom::element e);
    // A string's UTF-16, short ones that repeat ("\n" ends most lines) made
    // once per text and shared.
    QString text(std::string_view utf8);
    // Past a value without reading it.
    void skip(simdjson::dom::element e);
    // Past a scalar, the key of a member, or an array's or object's bracket.
    void step() { token(); }
    // Past the next `n` tokens, separators (',' ':') counted, where the
    // caller knows the layout: an op object's '{', key, ':', ',' and '}'.
    void pass(std::size_t n) { next_ += n; }

private:
    struct Parser;
    std::size_t token();
    QByteArray numberText(std::size_t at) const;
    QString key(std::string_view raw);

    const char* text_;
    std::size_t size_;
    Parser* parser_ = nullptr;
    std::unique_ptr<Parser> own_;
    bool ok_ = false;
    simdjson::dom::element root_;
    const std::uint32_t* tokens_ = nullptr;
    std::size_t next_ = 0;
    std::vector<std::pair<std::string_view, QString>> keys_;
    std::vector<std::pair<std::string_view, OrderedJson>> objects_;
    std::unique_ptr<std::pair<std::string_view, QString>[]> shortTexts_; // made on first use
};

// UTF-16 of text simdjson has checked to be UTF-8 (its strings always are).
QString utf16Of(std::string_view utf8);

// An object's members as both readers build them: a repeated key keeps its
// first place and takes the last value. Small objects (the rule) are
// searched in place; large ones get an index.
class MemberList {
public:
    void reserve(std::size_t n) { members_.reserve(n); }
    void add(QString key, OrderedJson value);
    OrderedJson take() { return OrderedJson(std::move(members_)); }

private:
    OrderedJson::Object members_;
    std::optional<QHash<QString, std::size_t>> index_;
};

// The whole text as an OrderedJson, or nullopt where simdjson refuses it.
std::optional<OrderedJson> read(QByteArrayView utf8);

} // namespace vantorel::json_dom
