/*
 * Reads the decoded query items by recursive descent into a Query of plain values. parseQuery
 * looks at each key to decide what its value means, and the dotted prefix of the key picks the
 * Level that receives it. A value with a grammar gets its own Cursor, whose position the helper
 * functions share and advance; each helper leaves it just behind what it consumed, and the caller
 * checks what follows. A mismatch throws out of the whole parse, so no partial Query is returned.
 */
#include "devserver/rest/rest_error.h"
#include "devserver/rest/rest_query.h"

namespace vantorel::devserver::rest {

QString Field::outputKey() const
{
    // Index steps have no name and are skipped from the end: data->items->0 gives "items", while
    // data->0 falls back to the column "data".
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (!path[i].index)
            return path[i].key;
    return column;
}

namespace {

// Groups and embeds nest at most this deep: the grammar is read by recursion,
// and a request must not be able to exhaust the stack.
constexpr int kMaxNesting = 64;

// A cursor over one parameter's text. Errors name the whole text, as the hosted interface does.
class Cursor {
public:
    Cursor(const QString& text, const char* what) : text_(text), what_(what) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // Past the end this gives a null QChar, so callers can compare the next characters without
    // testing for the end first.
    QChar peek(qsizetype ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : QChar(); }
    bool lookingAt(QLatin1String s) const { return QStringView(text_).mid(pos_).startsWith(s); }
    bool take(QLatin1String s)
    {
        if (!lookingAt(s))
            return false;
        pos_ += s.size();
        return true;
    }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }
    void expect(QChar c)
    {
        if (!take(c))
            fail(QStringLiteral("expecting \"%1\"").arg(c));
    }
    QString rest()
    {
        const QString r = text_.mid(pos_);
        pos_ = text_.size();
        return r;
    }
    qsizetype position() const { return pos_; }
    // Also used to step back: callers save position() and pass start - position(), which is
    // negative.
    void advance(qsizetype n) { pos_ += n; }

    // One level deeper into a group or an embed, for the lifetime of the returned guard.
    class Nesting {
    public:
        explicit Nesting(Cursor& c) : c_(c)
        {
            // The count is undone before failing because a constructor that throws never gets its
            // destructor run. Level 64 is still accepted and level 65 fails.
            if (++c_.depth_ > kMaxNesting) {
                --c_.depth_;
                c_.fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
            }
        }
        ~Nesting() { --c_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Cursor& c_;
    };

    // The column reported is where the cursor stands at the call, counted from 1, so a caller that
    // has already consumed the bad text points behind it.
    [[noreturn]] void fail(const QString& expectation) const
    {
        const QString found = atEnd() ? QStringLiteral("end of input") : QStringLiteral("\"%1\"").arg(peek());
        // The text goes in through a single arg() call with several arguments, so a "%3" typed in
        // the request is not mistaken for a placeholder.
        throw RestError::parse(QStringLiteral("\"failed to parse %1 (%2)\" (line 1, column %3)")
                                   .arg(QLatin1String(what_), text_, QString::number(pos_ + 1)),
                               QStringLiteral("unexpected %1 %2").arg(found, expectation));
    }

    // "…" with \" and \\ escapes.
    QString quoted()
    {
        expect(QLatin1Char('"'));
        QString out;
        while (!atEnd()) {
            const QChar c = text_[pos_++];
            // The character after a backslash is taken as it is, whatever it is, so an escaped
            // quote does not end the string. A backslash at the very end has nothing to escape and
            // runs into the closing quote error.
            if (c == QLatin1Char('\\') && !atEnd()) {
                out += text_[pos_++];
            } else if (c == QLatin1Char('"')) {
                return out;
            } else {
                out += c;
            }
        }
        fail(QStringLiteral("expecting closing quote"));
    }

    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

    // An identifier: quoted, or letters, digits, _ and $, with single dashes inside (not "->").
    QString name()
    {
        if (peek() == QLatin1Char('"'))
            return quoted();
        const qsizetype start = pos_;
        while (!atEnd()) {
            // A dash belongs to the name only between name characters: "my-col->x" yields "my-col"
            // and leaves "->x" for jsonPath, and "a--b" stops after "a".
            if (isNameChar(peek()))
                ++pos_;
            else if (peek() == QLatin1Char('-') && peek(1) != QLatin1Char('>') && pos_ > start && isNameChar(peek(1)))
                ++pos_;
            else
                break;
        }
        if (pos_ == start)
            fail(QStringLiteral("expecting field name"));
        return text_.mid(start, pos_ - start);
    }

private:
    // Held by reference, so the string must outlive the cursor; do not construct one from a
    // temporary.
    const QString& text_;
    const char* what_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

QList<JsonStep> jsonPath(Cursor& c)
{
    QList<JsonStep> steps;
    while (c.lookingAt(QLatin1String("->"))) {
        JsonStep step;
        c.advance(2);
        // The first two characters are already consumed, so one more ">" is what tells ->> from
        // ->.
        step.asText = c.take(QLatin1Char('>'));
        if (c.peek() == QLatin1Char('"')) {
            step.key = c.quoted();
        } else {
            const qsizetype start = c.position();
            QString digits;
            if (c.peek() == QLatin1Char('-') && c.peek(1).isDigit())
                digits += QLatin1Char('-'), c.advance(1);
            // isDigit() also accepts digits of other scripts, hence the ASCII bound. A dash
            // followed by such a digit leaves only "-" here, which the test below refuses as an
            // index.
            while (c.peek().isDigit() && c.peek().unicode() < 128)
                digits += c.peek(), c.advance(1);
            // Digits count as an index only if the name does not go on: ->0 and ->-1 are indexes,
            // while ->2nd is rewound and read again as the key "2nd".
            bool isIndex = !digits.isEmpty() && digits != QLatin1String("-") && !Cursor::isNameChar(c.peek());
            if (isIndex) {
                bool ok = false;
                // A number that does not fit an int, such as ->99999999999, is an error and is not
                // retried as a key.
                step.index = digits.toInt(&ok);
                if (!ok)
                    c.fail(QStringLiteral("expecting an array index"));
            } else {
                c.advance(start - c.position());
                step.key = c.name();
            }
        }
        steps.append(step);
    }
    return steps;
}

Field field(Cursor& c)
{
    Field f;
    f.column = c.name();
    f.path = jsonPath(c);
    return f;
}

// The match is exact and case-sensitive, so "EQ" is unknown. The result is empty for an unknown
// name, which lets the caller report the error at its cursor.
std::optional<Op> opNamed(const QString& name)
{
    static const QMap<QString, Op> ops = {
        {QStringLiteral("eq"), Op::Eq},       {QStringLiteral("neq"), Op::Neq},
        {QStringLiteral("gt"), Op::Gt},       {QStringLiteral("gte"), Op::Gte},
        {QStringLiteral("lt"), Op::Lt},       {QStringLiteral("lte"), Op::Lte},
        {QStringLiteral("like"), Op::Like},   {QStringLiteral("ilike"), Op::Ilike},
        {QStringLiteral("match"), Op::Match}, {QStringLiteral("imatch"), Op::Imatch},
        {QStringLiteral("is"), Op::Is},       {QStringLiteral("isdistinct"), Op::IsDistinct},
        {QStringLiteral("in"), Op::In},       {QStringLiteral("cs"), Op::Cs},
        {QStringLiteral("cd"), Op::Cd},       {QStringLiteral("ov"), Op::Ov},
    };
    const auto it = ops.constFind(name);
    return it == ops.constEnd() ? std::nullopt : std::optional<Op>(*it);
}

// "[not.]op." — leaves the cursor at the operand.
void operatorPart(Cursor& c, Filter& filter)
{
    // The prefix is removed before the operator is read: "not.eq.5" sets negated, then Op::Eq, and
    // leaves the cursor at "5".
    if (c.take(QLatin1String("not.")))
        filter.negated = true;
    QString name;
    while (!c.atEnd() && c.peek().isLetter() && c.peek().unicode() < 128)
        name += c.peek(), c.advance(1);
    const auto op = opNamed(name);
    if (!op)
        c.fail(QStringLiteral("expecting an operator (eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, is, isdistinct, in, cs, cd, ov)"));
    filter.op = *op;
    c.expect(QLatin1Char('.'));
}

// "(a,"b,c",d)": quoted elements may hold , ) and escaped quotes; others are verbatim.
QStringList inList(Cursor& c)
{
    QStringList list;
    c.expect(QLatin1Char('('));
    // "()" is an empty list, but "(,)" holds two empty strings, because an unquoted element may be
    // empty.
    if (c.take(QLatin1Char(')')))
        return list;
    for (;;) {
        if (c.peek() == QLatin1Char('"')) {
            list << c.quoted();
        } else {
            QString element;
            // Spaces and backslashes are kept in an unquoted element: "(a, b)" gives "a" and " b".
            while (!c.atEnd() && c.peek() != QLatin1Char(',') && c.peek() != QLatin1Char(')'))
                element += c.peek(), c.advance(1);
            list << element;
        }
        if (c.take(QLatin1Char(')')))
            return list;
        // After a closing quote only "," or ")" may follow, so ("a"b) is rejected here.
        c.expect(QLatin1Char(','));
    }
}

void checkIsValue(Cursor& c, Filter& filter)
{
    static const QStringList allowed = {QStringLiteral("null"), QStringLiteral("not_null"), QStringLiteral("true"),
                                        QStringLiteral("false"), QStringLiteral("unknown")};
    // Lowercased before the check and stored that way, so "is.NULL" reaches the planner as "null".
    filter.value = filter.value.toLower();
    if (!allowed.contains(filter.value))
        c.fail(QStringLiteral("expecting null, not_null, true, false or unknown"));
}

// A value inside a logic tree: ends at , or ) unless quoted or a {…} literal.
QString treeValue(Cursor& c)
{
    if (c.peek() == QLatin1Char('"'))
        return c.quoted();
    QString value;
    // A literal in braces is copied whole, with its quotes and backslashes, so that commas and
    // parentheses inside do not end the value. For {a,{b,"}"}} depth reaches 2, the quoted brace
    // is not counted, and the last brace brings depth to 0.
    if (c.peek() == QLatin1Char('{')) {
        int depth = 0;
        bool inQuotes = false;
        while (!c.atEnd()) {
            const QChar ch = c.peek();
            value += ch;
            c.advance(1);
            if (inQuotes) {
                // The escaped character is copied together with its backslash, otherwise \" would
                // look like the end of the quoted part.
                if (ch == QLatin1Char('\\') && !c.atEnd())
                    value += c.peek(), c.advance(1);
                else if (ch == QLatin1Char('"'))
                    inQuotes = false;
            } else if (ch == QLatin1Char('"')) {
                inQuotes = true;
            } else if (ch == QLatin1Char('{')) {
                ++depth;
            } else if (ch == QLatin1Char('}') && --depth == 0) {
                return value;
            }
        }
        c.fail(QStringLiteral("expecting \"}\""));
    }
    while (!c.atEnd() && c.peek() != QLatin1Char(',') && c.peek() != QLatin1Char(')'))
        value += c.peek(), c.advance(1);
    return value;
}

// Declared early because groups and conditions call each other.
std::vector<Condition> treeList(Cursor& c);

Condition treeCondition(Cursor& c)
{
    Condition cond;
    const qsizetype start = c.position();
    // At this point "not." can only negate a group. A term carries its negation behind the field,
    // as in "a.not.eq.1", where operatorPart reads it.
    bool negated = c.take(QLatin1String("not."));
    for (const auto& [word, kind] : {std::pair{QLatin1String("and("), Condition::Kind::And},
                                     std::pair{QLatin1String("or("), Condition::Kind::Or}}) {
        if (c.lookingAt(word)) {
            // Stops one character short so that treeList finds the "(" it expects.
            // "not.and(a.eq.1,b.gt.2)" becomes a negated And with two children.
            c.advance(word.size() - 1);
            cond.kind = kind;
            cond.negated = negated;
            cond.children = treeList(c);
            return cond;
        }
    }
    c.advance(start - c.position()); // "not" was a column name after all
    cond.term.field = field(c);
    c.expect(QLatin1Char('.'));
    operatorPart(c, cond.term);
    if (cond.term.op == Op::In) {
        cond.term.list = inList(c);
    } else {
        cond.term.value = treeValue(c);
        if (cond.term.op == Op::Is)
            checkIsValue(c, cond.term);
    }
    return cond;
}

std::vector<Condition> treeList(Cursor& c)
{
    std::vector<Condition> list;
    c.expect(QLatin1Char('('));
    // Each nested group passes through here, so this guard bounds the recursion of the logic tree;
    // it stays in force until the list is closed.
    const Cursor::Nesting nesting(c);
    for (;;) {
        // At least one condition is required: in "()" the field name is missing and the parse
        // fails.
        list.push_back(treeCondition(c));
        if (c.take(QLatin1Char(')')))
            return list;
        c.expect(QLatin1Char(','));
    }
}

// Declared early because an embed selects items of its own. Here depth only tells the top level
// from the inside of an embed; the limit on recursion comes from Nesting.
void selectItems(Cursor& c, std::vector<SelectItem>& items, int depth);

SelectItem selectItem(Cursor& c, int depth)
{
    SelectItem item;
    if (c.take(QLatin1Char('*'))) {
        item.kind = SelectItem::Kind::Star;
        return item;
    }
    if (c.lookingAt(QLatin1String("...")))
        c.fail(QStringLiteral("spread embeds are not supported"));
    QString first = c.name();
    // A single colon ends an alias, a double one starts a cast: "n:name" has the alias "n",
    // whereas "name::text" has none.
    if (c.peek() == QLatin1Char(':') && c.peek(1) != QLatin1Char(':')) {
        c.advance(1);
        item.alias = first;
        first = c.name();
    }
    if (c.peek() == QLatin1Char('!') || c.peek() == QLatin1Char('(')) {
        // Only "count" directly followed by "()" is the aggregate; "count(id)" falls through and
        // embeds a relation called count. An alias read before is kept.
        if (first == QLatin1String("count") && c.take(QLatin1String("()"))) {
            item.kind = SelectItem::Kind::Count;
            return item;
        }
        item.kind = SelectItem::Kind::Embed;
        item.relation = first;
        // "inner" and "left" are keywords here and cannot serve as hints. "orders!fk_a!inner(id)"
        // gives the hint "fk_a" and an inner join; "!left" is accepted but changes nothing, as
        // inner is already false.
        while (c.take(QLatin1Char('!'))) {
            const QString hint = c.name();
            if (hint == QLatin1String("inner"))
                item.inner = true;
            else if (hint != QLatin1String("left"))
                item.hints << hint;
        }
        c.expect(QLatin1Char('('));
        if (c.take(QLatin1Char(')'))) {
            item.emptyEmbed = true;
            return item;
        }
        // Keeps the recursion into embeds within the nesting limit until the closing parenthesis
        // is read.
        const Cursor::Nesting nesting(c);
        selectItems(c, item.children, depth + 1);
        c.expect(QLatin1Char(')'));
        return item;
    }
    // Inside an embed a bare "count" is the row count of the embedded rows.
    if (depth > 0 && first == QLatin1String("count") && item.field.path.isEmpty() && c.peek() != QLatin1Char('-')) {
        // The item must end right after the word: "count::text" inside an embed is still a column
        // with a cast.
        if (c.atEnd() || c.peek() == QLatin1Char(',') || c.peek() == QLatin1Char(')')) {
            item.kind = SelectItem::Kind::Count;
            return item;
        }
    }
    item.kind = SelectItem::Kind::Column;
    item.field.column = first;
    item.field.path = jsonPath(c);
    if (c.take(QLatin1String("::"))) {
        // Spaces are allowed for names such as "double precision". A parenthesis ends the name, so
        // "numeric(10,2)" is left unfinished and the caller rejects it.
        while (!c.atEnd() && (Cursor::isNameChar(c.peek()) || c.peek() == QLatin1Char(' ')))
            item.cast += c.peek(), c.advance(1);
        if (c.take(QLatin1String("[]")))
            item.cast += QLatin1String("[]");
        if (item.cast.trimmed().isEmpty())
            c.fail(QStringLiteral("expecting a type name"));
    }
    return item;
}

void selectItems(Cursor& c, std::vector<SelectItem>& items, int depth)
{
    // Stops at the first thing that is not a comma and leaves it to the caller, which wants the
    // end of the text or the ")" of an embed. A trailing comma fails, since another item must
    // follow.
    for (;;) {
        items.push_back(selectItem(c, depth));
        if (!c.take(QLatin1Char(',')))
            return;
    }
}

qint64 nonNegative(const QString& key, const QString& value)
{
    bool ok = false;
    // A number too large for 64 bits clears ok, so it is refused just like "-1" or "abc".
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < 0)
        throw RestError::parse(QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(key, value),
                               QStringLiteral("expecting a non-negative integer"));
    return n;
}

// "a.b.c" split at dots outside quotes.
QStringList keySegments(const QString& key)
{
    QStringList segments;
    QString current;
    bool inQuotes = false;
    for (const QChar ch : key) {
        // The quotes stay in the segment so that the cursor can later read it as a quoted name:
        // posts."my.col" splits into posts and "my.col".
        if (ch == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (ch == QLatin1Char('.') && !inQuotes) {
            segments << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // Added even when empty, so the result has at least one segment and the caller can take the
    // last one without a check.
    segments << current;
    return segments;
}

} // namespace

std::vector<SelectItem> parseSelect(const QString& text)
{
    std::vector<SelectItem> items;
    // An empty "select=" gives an empty list, which parseQuery keeps apart from an absent
    // parameter.
    if (text.isEmpty())
        return items;
    Cursor c(text, "select");
    selectItems(c, items, 0);
    if (!c.atEnd())
        c.fail(QStringLiteral("expecting \",\" or end of input"));
    return items;
}

Condition parseFilterValue(const Field& f, const QString& value)
{
    Condition cond;
    cond.term.field = f;
    Cursor c(value, "filter");
    operatorPart(c, cond.term);
    // Outside a logic tree nothing has to mark the end of the value, so "eq.a,b)" has the operand
    // "a,b)" and quotes around an operand are kept. The list of `in` still follows its own grammar
    // and must use up the text.
    switch (cond.term.op) {
    case Op::In:
        cond.term.list = inList(c);
        if (!c.atEnd())
            c.fail(QStringLiteral("expecting end of input"));
        break;
    case Op::Is:
        cond.term.value = c.rest();
        checkIsValue(c, cond.term);
        break;
    default: // the rest of the parameter, taken literally
        cond.term.value = c.rest();
    }
    return cond;
}

std::vector<Condition> parseLogicTree(const QString& text)
{
    // The text includes the outer parentheses, which count as the first nesting level.
    Cursor c(text, "logic tree");
    std::vector<Condition> list = treeList(c);
    if (!c.atEnd())
        c.fail(QStringLiteral("expecting end of input"));
    return list;
}

QList<OrderTerm> parseOrder(const QString& text)
{
    QList<OrderTerm> terms;
    Cursor c(text, "order");
    for (;;) {
        OrderTerm term;
        term.field = field(c);
        if (c.peek() == QLatin1Char('('))
            c.fail(QStringLiteral("ordering by embedded columns is not supported"));
        // The suffixes may come in either order and a later one overrides an earlier one.
        // "age.desc.nullslast" sets both; with no nulls suffix nullsFirst stays unset, which
        // differs from false.
        while (c.take(QLatin1Char('.'))) {
            if (c.take(QLatin1String("asc")))
                term.descending = false;
            else if (c.take(QLatin1String("desc")))
                term.descending = true;
            else if (c.take(QLatin1String("nullsfirst")))
                term.nullsFirst = true;
            else if (c.take(QLatin1String("nullslast")))
                term.nullsFirst = false;
            else
                c.fail(QStringLiteral("expecting asc, desc, nullsfirst or nullslast"));
        }
        terms.append(term);
        if (c.atEnd())
            return terms;
        c.expect(QLatin1Char(','));
    }
}

QStringList parseColumnList(const QString& text)
{
    QStringList names;
    Cursor c(text, "columns");
    for (;;) {
        // A name is required each time round, so an empty parameter or a trailing comma is an
        // error.
        names << c.name();
        if (c.atEnd())
            return names;
        c.expect(QLatin1Char(','));
    }
}

Query parseQuery(const QueryItems& items)
{
    Query query;
    bool selected = false;
    for (const auto& [key, value] : items) {
        if (key == QLatin1String("select")) {
            // Assigned rather than appended, so the last of several select parameters counts;
            // columns and on_conflict behave the same way.
            query.select = parseSelect(value);
            selected = true;
            continue;
        }
        if (key == QLatin1String("columns")) {
            query.columns = parseColumnList(value);
            continue;
        }
        if (key == QLatin1String("on_conflict")) {
            query.onConflict = parseColumnList(value);
            continue;
        }
        QStringList segments = keySegments(key);
        const QString last = segments.takeLast();
        // These words are reserved only when unquoted. A column called order can be filtered with
        // the key "order" in double quotes, because the quotes survive keySegments and the
        // comparison fails.
        if (last == QLatin1String("order") || last == QLatin1String("limit") || last == QLatin1String("offset")) {
            // The remaining segments name the level: "posts.comments.limit" goes to
            // "posts.comments" and plain "limit" to "", the top level. The level is created on
            // first use.
            Level& level = query.levels[segments.join(QLatin1Char('.'))];
            if (last == QLatin1String("order"))
                level.order = parseOrder(value);
            else if (last == QLatin1String("limit"))
                level.limit = nonNegative(key, value);
            else
                level.offset = nonNegative(key, value);
            continue;
        }
        if (last == QLatin1String("or") || last == QLatin1String("and")) {
            Condition group;
            group.kind = last == QLatin1String("or") ? Condition::Kind::Or : Condition::Kind::And;
            // The negation stands just before the word: "posts.not.or" leaves the level "posts"
            // and a negated group.
            if (!segments.isEmpty() && segments.last() == QLatin1String("not")) {
                segments.removeLast();
                group.negated = true;
            }
            group.children = parseLogicTree(value);
            query.levels[segments.join(QLatin1Char('.'))].conditions.push_back(std::move(group));
            continue;
        }
        // The last segment is a whole field and may carry a JSON path: "posts.data->>kind" filters
        // the level "posts" on column data, key "kind" as text.
        Cursor c(last, "filter");
        const Field f = field(c);
        if (!c.atEnd())
            c.fail(QStringLiteral("expecting a column name"));
        // Conditions add up where order and limit are replaced: age=gte.18 and age=lt.65 both stay
        // and are ANDed.
        query.levels[segments.join(QLatin1Char('.'))].conditions.push_back(parseFilterValue(f, value));
    }
    // Tests the flag, not whether the list is empty, so that an explicit empty select is not
    // turned into `*`.
    if (!selected) {
        SelectItem star;
        star.kind = SelectItem::Kind::Star;
        query.select.push_back(star);
    }
    return query;
}

} // namespace vantorel::devserver::rest
