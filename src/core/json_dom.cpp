#include "core/json_dom.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_JSON_SSE2 1
#endif

namespace vantorel::json_dom {

namespace {

constexpr std::size_t kMaxDepth = 512;
// A thread keeps its parser's buffers for texts up to this size (they are
// reserved at about 14 bytes for each byte read, but only what a text used
// is resident); a larger text gets a parser of its own.
constexpr std::size_t kKeptCapacity = std::size_t(4) << 20;
constexpr std::size_t kSharedObjectBytes = 512;
constexpr std::size_t kSharedObjects = 64;
constexpr std::size_t kShortTexts = 64;

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

struct Walker::Parser {
    simdjson::dom::parser dom;
    bool busy = false;
    bool ready = false;
};

Walker::Walker(QByteArrayView utf8) : text_(utf8.data()), size_(std::size_t(utf8.size()))
{
    thread_local Parser kept;
    if (!kept.busy && size_ <= kKeptCapacity) {
        parser_ = &kept;
        kept.busy = true;
    } else {
        own_ = std::make_unique<Parser>();
        parser_ = own_.get();
    }
    if (size_ == 0)
        return;
    if (!parser_->ready) {
        if (parser_->dom.allocate(std::max<std::size_t>(size_, 4096), kMaxDepth) != simdjson::SUCCESS)
            return;
        parser_->ready = true;
    }
    const auto result = parser_->dom.parse(text_, size_, true);
    if (result.error() != simdjson::SUCCESS)
        return;
    root_ = result.value_unsafe();
    tokens_ = parser_->dom.implementation->structural_indexes.get();
    ok_ = true;
}

Walker::~Walker()
{
    if (!own_)
        parser_->busy = false;
}

std::size_t Walker::token()
{
    std::size_t at = tokens_[next_];
    while (text_[at] == ',' || text_[at] == ':')
        at = tokens_[++next_];
    ++next_;
    return at;
}

QByteArray Walker::numberText(std::size_t at) const
{
    std::size_t end = at;
    while (end < size_ && isNumberChar(text_[end]))
        ++end;
    return QByteArray(text_ + at, qsizetype(end - at));
}

QString Walker::key(std::string_view raw)
{
    // Keys repeat ("insert", "attributes", "bold"): a short one is made once
    // per text and shared after that.
    if (raw.size() >= 32)
        return utf16Of(raw);
    for (const auto& [view, key] : keys_)
        if (view == raw)
            return key;
    QString key = utf16Of(raw);
    if (keys_.size() < 64)
        keys_.emplace_back(raw, key);
    return key;
}

QString Walker::text(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > 16)
        return utf16Of(utf8);
    // One place per length and end bytes: a repeat is found at once, and a
    // miss only replaces what was there.
    if (!shortTexts_)
        shortTexts_ = std::make_unique<std::pair<std::string_view, QString>[]>(kShortTexts);
    const std::size_t slot =
        (utf8.size() * 31 + std::size_t(static_cast<unsigned char>(utf8.front())) * 7
         + static_cast<unsigned char>(utf8.back())) % kShortTexts;
    auto& [raw, shared] = shortTexts_[slot];
    if (raw != utf8) {
        raw = utf8;
        shared = utf16Of(utf8);
    }
    return shared;
}

OrderedJson Walker::value(simdjson::dom::element e)
{
    using simdjson::dom::element_type;
    switch (e.type()) {
    case element_type::ARRAY: {
        step();
        const simdjson::dom::array list = e.get_array().value_unsafe();
        OrderedJson::Array out;
        out.reserve(list.size());
        for (const simdjson::dom::element item : list)
            out.push_back(value(item));
        step();
        return OrderedJson(std::move(out));
    }
    case element_type::OBJECT: {
        step();
        const simdjson::dom::object object = e.get_object().value_unsafe();
        MemberList members;
        members.reserve(object.size());
        for (const simdjson::dom::key_value_pair member : object) {
            step();
            QString name = key(member.key);
            members.add(std::move(name), value(member.value));
        }
        step();
        return members.take();
    }
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return OrderedJson::numberFromText(numberText(token()));
    case element_type::STRING: {
        step();
        const std::string_view s = e.get_string().value_unsafe();
        return OrderedJson(text(s));
    }
    case element_type::BOOL: step(); return OrderedJson(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE: step(); return OrderedJson();
    }
    return OrderedJson();
}

void Walker::skip(simdjson::dom::element e)
{
    if (!e.is_array() && !e.is_object()) {
        step();
        return;
    }
    // Strings are one token each, so the brackets among the tokens nest as the value does.
    int depth = 0;
    do {
        const char c = text_[token()];
        if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
    } while (depth > 0);
}

OrderedJson Walker::sharedObject(simdjson::dom::element e)
{
    const std::size_t mark = next_;
    const std::size_t from = token();
    next_ = mark;
    skip(e);
    const std::size_t to = tokens_[next_ - 1] + 1;
    const std::string_view raw(text_ + from, to - from);
    // A note has few distinct styles: a short list, compared by length first, finds them.
    for (const auto& [text, object] : objects_)
        if (text == raw)
            return object;
    next_ = mark;
    OrderedJson v = value(e);
    if (raw.size() <= kSharedObjectBytes && objects_.size() < kSharedObjects)
        objects_.emplace_back(raw, v);
    return v;
}

void MemberList::add(QString key, OrderedJson value)
{
    if (!index_ && members_.size() >= 16) {
        index_.emplace();
        for (std::size_t i = 0; i < members_.size(); ++i)
            index_->insert(members_[i].key, i);
    }
    if (index_) {
        const auto it = index_->constFind(key);
        if (it != index_->constEnd()) {
            members_[*it].value = std::move(value);
            return;
        }
        index_->insert(key, members_.size());
    } else {
        for (auto& m : members_) {
            if (m.key == key) {
                m.value = std::move(value);
                return;
            }
        }
    }
    members_.push_back({std::move(key), std::move(value)});
}

QString utf16Of(std::string_view utf8)
{
    // No checks: simdjson has refused any text that is not UTF-8, and a
    // UTF-16 string never has more units than the UTF-8 has bytes.
    QString out(qsizetype(utf8.size()), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p != end) {
        if (*p < 0x80) {
            // A run of ASCII: sixteen bytes at a time while they last.
#ifdef VANTOREL_JSON_SSE2
            while (end - p >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if (_mm_movemask_epi8(bytes) != 0)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
                o += 16;
                p += 16;
            }
#endif
            while (p != end && *p < 0x80)
                *o++ = char16_t(*p++);
            continue;
        }
        const unsigned c = *p;
        if (c >= 0xE0 && c < 0xF0) { // Hangul and most of the BMP first: a note is mostly these
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (c < 0xE0) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            const char32_t u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    out.truncate(o - begin);
    return out;
}

std::optional<OrderedJson> read(QByteArrayView utf8)
{
    Walker walker(utf8);
    if (!walker.ok())
        return std::nullopt;
    return walker.value(walker.root());
}

} // namespace vantorel::json_dom
