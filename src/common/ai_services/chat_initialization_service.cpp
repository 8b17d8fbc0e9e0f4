/*
 * Builds the prompts for keyword extraction, query decomposition, note ranking and answering, and
 * reads keywords or queries back out of model replies. Except for keyword extraction, a label is
 * first mapped to a family, which picks the wording and, for ranking and answering, also the
 * language and the message order. Notes are written into ranking prompts by the block helpers,
 * which rely on prompt_text and valueText. Both parsers cut the reply from its first "{" to its
 * last "}", throw Error for a bad shape inside their own try block, and catch it there to fall
 * back on the plain reply text.
 */
#include "common/ai_services/chat_initialization_service.h"

#include "core/error.h"
#include "core/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace vantorel::common::ai {

namespace {

enum class Family { Gemini, Claude, Default };

// Labels are compared whole and with case, so "gemini-2.5-pro" or a label not listed here gets the
// default prompts. A new model needs its label added to keep its family's wording.
Family familyOf(const QString& label)
{
    if (label == QLatin1String("Gemini-2.5-pro") || label == QLatin1String("Gemini-2.5-flash"))
        return Family::Gemini;
    if (label == QLatin1String("Claude-4-sonnet") || label == QLatin1String("Claude-3.5-haiku"))
        return Family::Claude;
    return Family::Default;
}

// No line break follows the last part, unlike closedLines; an empty string among the parts becomes
// a blank line.
QString lines(const QStringList& parts) { return parts.join(QLatin1Char('\n')); }

// Each line followed by a line break.
QString closedLines(const QStringList& parts)
{
    QString out;
    for (const QString& p : parts)
        out += p + QLatin1Char('\n');
    return out;
}

// The stored JSON of the backend orders an object's members by key length, then by bytes.
QStringList storedKeyOrder(const QJsonObject& object)
{
    // keys() returns the names in alphabetical order, which would put "attributes" before
    // "insert". Sorting by length turns that round: "insert" has 6 bytes, "attributes" 10.
    QStringList keys = object.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        // Length is counted in UTF-8 bytes, not in characters: a key of one Hangul syllable counts
        // 3 and so comes after "id" with 2.
        const QByteArray x = a.toUtf8(), y = b.toUtf8();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return keys;
}

// Writes a JSON value as plain text, calling itself for array items and object members. The result
// is for reading only: without quotes and escapes it cannot be parsed back into the same value.
QString valueText(const QJsonValue& value)
{
    // Strings go out raw, at any depth, so a line break in a note's text is a real line break in
    // the prompt.
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isDouble()) {
        const double d = value.toDouble();
        // JSON numbers are held as doubles, so whole ones are printed through an integer to avoid
        // exponents: 1500000 stays "1500000" instead of "1.5e+06". Others use the shortest digits
        // that give the same double, such as "0.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue& v : value.toArray())
            items << valueText(v);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Only objects are left at this point, since each other kind has returned above. An empty one
    // gives "{}".
    const QJsonObject object = value.toObject();
    QStringList members;
    for (const QString& key : storedKeyOrder(object))
        members << key + QStringLiteral(": ") + valueText(object.value(key));
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// A note without an id shows the word "null", so the ID line is present in each block.
QString idText(const PromptNote& note) { return note.id.value_or(QStringLiteral("null")); }

// The block for the Gemini and Claude ranking prompts. It ends with a line break and has no
// separator of its own; the caller puts "---" between blocks.
QString englishBlock(const PromptNote& note)
{
    return QStringLiteral("ID: ") + idText(note) + QStringLiteral("\nTitle: ") + note.title + QStringLiteral("\nContent: ") +
           prompt_text::plainList(note.content) + QStringLiteral("\nDate: ") + prompt_text::creationTime(note) + QLatin1Char('\n');
}

// The block for the default ranking prompt. It carries its own leading "---" line, so the caller
// joins blocks with a single line break, and even the first note has a rule above it.
QString koreanBlock(const PromptNote& note)
{
    return QStringLiteral("---\nID: ") + idText(note) + QStringLiteral("\n제목: ") + note.title + QStringLiteral("\n내용: ") +
           prompt_text::plainList(note.content) + QStringLiteral("\n작성일: ") + prompt_text::creationTime(note) + QLatin1Char('\n');
}

// The JSON sample shown to the model. `queries` is inserted between the brackets as it stands, so
// the caller supplies the quotes and commas, as in "\"list\", \"of\", \"queries\"".
QString formatBlock(const QString& reasoning, const QString& queries)
{
    // Both values go into one arg() call, which replaces the markers in a single pass; a "%2"
    // inside the reasoning text would stay as written.
    return QStringLiteral("{\n  \"strategy\": \"single|multiple\",\n  \"reasoning\": \"%1\",\n  \"queries\": [%2]\n}")
        .arg(reasoning, queries);
}

} // namespace

namespace prompt_text {

QString plainList(const QJsonArray& ops) { return valueText(ops); }

QString creationTime(const PromptNote& note) { return timeutil::spacedTimeText(note.createdAt, note.createdAtDetail); }

QString real(double value)
{
    // Whole values get ".0" added, because the integer form would drop the fraction: -3 becomes
    // "-3.0", while 0.35 goes to the last line and stays "0.35". The finite test stands first so
    // that NaN and infinity never reach the integer conversion.
    if (std::isfinite(value) && value == double(qint64(value)) && std::abs(value) < 1e21)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace prompt_text

// The label is ignored, so this prompt is the same for each family. The JSON form asked for in
// rule 5 is what parseKeywords reads, and the "keywords" name must match there.
Prompt ChatInitializationService::getKeywordExtractionMessages(const QString& question, const QString&)
{
    return {ChatMessage::system(lines({
                QStringLiteral("You are a precise keyword extractor. Extract ONLY the most relevant keywords directly from the input text."),
                QStringLiteral("1. Focus on nouns, names, and specific terms mentioned in the query"),
                QStringLiteral("2. Do NOT add keywords not mentioned or implied in the text"),
                QStringLiteral("3. Do NOT generate related but unmentioned concepts"),
                QStringLiteral("4. Return 2-5 keywords maximum"),
                QStringLiteral("5. Return ONLY in this exact JSON format: {\"keywords\": [\"keyword1\", \"keyword2\", \"keyword3\"]}"),
            })),
            ChatMessage::human(question)};
}

// Has three outcomes: the listed keywords, an empty list when there are no braces or no "keywords"
// value, and the comma-split reply when the JSON is broken or has the wrong shape.
QStringList ChatInitializationService::parseKeywords(const QString& reply)
{
    // Cutting from the first "{" to the last "}" drops talk or code fences around the object. Two
    // objects in one reply end up in the same slice, which fails to parse and leads to the comma
    // split.
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0)
        return {};
    try {
        QJsonParseError parsed;
        const QJsonDocument document =
            QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &parsed);
        // With "} {" the last "}" stands before the first "{", so the slice means nothing. The
        // order is tested first, and the error then names that instead of the parser's message.
        if (close < open || parsed.error != QJsonParseError::NoError || !document.isObject())
            throw Error(close < open ? QStringLiteral("no JSON object") : parsed.errorString());
        const QJsonValue keywords = document.object().value(QStringLiteral("keywords"));
        // A missing or null list counts as "no keywords" and is not an error, so the comma split
        // is not tried.
        if (keywords.isNull() || keywords.isUndefined())
            return {};
        if (!keywords.isArray())
            throw Error(QStringLiteral("\"keywords\" is not a list"));
        QStringList out;
        for (const QJsonValue& k : keywords.toArray()) {
            // One item that is not a string discards the whole list, including keywords already
            // collected, and the reply is split at commas instead.
            if (!k.isString())
                throw Error(QStringLiteral("a keyword is not a text"));
            out << k.toString();
        }
        return out;
    } catch (const Error& e) {
        vlog::warn("키워드 파싱 에러: ", e.message());
    }
    // The fallback splits the full reply, not the slice, and strips only white space. For "{tea, ,
    // milk}" it gives "{tea" and "milk}": the empty piece is dropped and the braces stay.
    QStringList pieces;
    for (const QString& piece : reply.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    return pieces;
}

// Asks for one line per note made of id, score and explanation. An empty note list still gives a
// full prompt, with nothing under the notes heading.
Prompt ChatInitializationService::getRankingMessages(const QString& question, const QList<PromptNote>& notes,
                                                     const QString& label)
{
    const Family family = familyOf(label);
    if (family == Family::Default) {
        QStringList blocks;
        for (const PromptNote& n : notes)
            blocks << koreanBlock(n);
        // The text is joined with + rather than filled in with arg(), so a "%1" in a question or
        // note stays as typed. The question stands both here and in the human message.
        const QString system =
            QStringLiteral("다음은 사용자의 질문과 검색된 노트들입니다. 각 노트의 관련성을 평가해주세요.\n질문: ") + question +
            QStringLiteral("\n\n노트 목록:\n") + blocks.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
            closedLines({QStringLiteral("각 노트에 대해 다음 정보를 포함하여 응답해주세요:"), QStringLiteral("- 노트ID,평가점수,선정이유"),
                         QStringLiteral("- 평가점수는 1-10 사이의 숫자"), QStringLiteral("- 각 노트는 새로운 줄에 작성"),
                         QStringLiteral("- 다른 설명 없이 위 형식으로만 응답")});
        // The human message comes first and the system message second, the reverse of the other
        // two families.
        return {ChatMessage::human(question), ChatMessage::system(system)};
    }
    QStringList blocks;
    for (const PromptNote& n : notes)
        blocks << englishBlock(n);
    // Each block already ends in a line break, so this separator leaves a blank line before "---".
    // No rule stands before the first note or after the last.
    const QString noteList = blocks.join(QStringLiteral("\n---\n"));
    // Both remaining families share the note list and the message order; they differ in the
    // instructions and in the heading above the notes.
    if (family == Family::Gemini) {
        const QString system = lines({QStringLiteral("Evaluate the relevance of each note to the given query."),
                                      QStringLiteral("For each note, generate a single line in this format:"),
                                      QStringLiteral("noteId,score,explanation"), QString(), QStringLiteral("Rules:"),
                                      QStringLiteral("- score must be between 1 and 10"),
                                      QStringLiteral("- explanation should be brief but informative"),
                                      QStringLiteral("- no headers or additional text"), QStringLiteral("- one note per line"),
                                      QString(), QStringLiteral("Example format:"),
                                      QStringLiteral("abc123,8,highly relevant content with specific examples"),
                                      QStringLiteral("def456,5,partially relevant but lacks detail")}) +
                               QLatin1Char('\n');
        return {ChatMessage::system(system),
                ChatMessage::human(QStringLiteral("Query: ") + question + QStringLiteral("\n\nNotes:\n") + noteList)};
    }
    const QString system = lines({QStringLiteral("You are a note evaluation assistant. Your task is to evaluate the relevance of each note to the query."),
                                  QString(), QStringLiteral("Output format instructions:"),
                                  QStringLiteral("1. For each note, output exactly one line"),
                                  QStringLiteral("2. Each line must follow this format: noteId,score,explanation"),
                                  QStringLiteral("3. Score must be 1-10"), QStringLiteral("4. No additional text or explanations"),
                                  QStringLiteral("5. No headers or formatting"), QString(), QStringLiteral("Example of valid output:"),
                                  QStringLiteral("abc123,8,comprehensive analysis of the topic"),
                                  QStringLiteral("def456,6,partial coverage with some gaps")});
    return {ChatMessage::system(system),
            ChatMessage::human(QStringLiteral("Query: ") + question + QStringLiteral("\n\nNotes to evaluate:\n") + noteList)};
}

// The context is inserted unchanged, so the caller has to format the notes beforehand. Gemini and
// Claude receive it in the human message after the question, the default family in the system
// message.
Prompt ChatInitializationService::getResponseGenerationMessages(const QString& question, const QString& context,
                                                                const QString& label)
{
    switch (familyOf(label)) {
    case Family::Gemini:
        return {ChatMessage::system(lines({QStringLiteral("Generate a comprehensive response based on the provided notes."), QString(),
                                           QStringLiteral("Requirements:"), QStringLiteral("1. Use markdown formatting"),
                                           QStringLiteral("2. Cite sources using note titles"),
                                           QStringLiteral("3. Structure the response clearly"), QStringLiteral("4. Focus on direct answers"),
                                           QStringLiteral("5. Highlight temporal context when relevant"),
                                           QStringLiteral("6. Note any information gaps")})),
                ChatMessage::human(QStringLiteral("Query: ") + question + QStringLiteral("\n\nAvailable Information:\n") + context +
                                   QStringLiteral("\n\nGenerate a well-structured response addressing the query."))};
    case Family::Claude:
        return {ChatMessage::system(lines({QStringLiteral("You are a research assistant synthesizing information from multiple notes."),
                                           QString(), QStringLiteral("Output requirements:"), QStringLiteral("1. Use markdown formatting"),
                                           QStringLiteral("2. Cite sources explicitly"), QStringLiteral("3. Structure response logically"),
                                           QStringLiteral("4. Address query directly"), QStringLiteral("5. Note information gaps"),
                                           QStringLiteral("6. Include temporal context"),
                                           QStringLiteral("7. Explain note relevance naturally")})),
                ChatMessage::human(QStringLiteral("Question: ") + question + QStringLiteral("\n\nReference Information:\n") + context +
                                   QStringLiteral("\n\nProvide a comprehensive response."))};
    // Leaves the switch for the Korean prompt below. With no default label, a new family without a
    // case would also end up there.
    case Family::Default: break;
    }
    const QString system = QStringLiteral("검색된 노트 정보를 바탕으로 답변을 생성해주세요:\n") + context + QStringLiteral("\n\n") +
                           closedLines({QStringLiteral("답변 작성 지침:"), QStringLiteral("1. 사용자의 질문에 직접적으로 답변"),
                                        QStringLiteral("2. 노트의 내용을 인용할 때는 출처(제목)를 명시"),
                                        QStringLiteral("3. 시간적 맥락이 중요한 경우 작성 날짜 정보 포함"),
                                        QStringLiteral("4. 정보가 불완전하거나 추가 질문이 필요한 경우 명시"),
                                        QStringLiteral("5. 답변은 마크다운 형식으로 작성"),
                                        QStringLiteral("6. 관련 노트들 간의 연관성이 있다면 함께 설명"),
                                        QStringLiteral("7. 각 노트가 선정된 이유를 자연스럽게 설명에 포함")});
    // As in the default ranking prompt, the question goes first and the system text follows.
    return {ChatMessage::human(question), ChatMessage::system(system)};
}

// All families ask for the same three members, "strategy", "reasoning" and "queries", which
// parseMultiQueryResult reads. The default wording is English here, and the system message comes
// first for each family.
Prompt ChatInitializationService::getMultiQueryDecompositionMessages(const QString& question, const QString& label)
{
    QString system;
    // Each case must set the system text; a family added without one would send an empty system
    // message.
    switch (familyOf(label)) {
    case Family::Default:
        system = lines({QStringLiteral("Analyze the complexity of the user's question and break it into focused search queries if needed."),
                        QString(), QStringLiteral("Rules:"), QStringLiteral("- Simple, single-topic questions: 1 query"),
                        QStringLiteral("- Complex, multi-aspect questions: 2-4 queries"),
                        QStringLiteral("- Each query should be specific and focused"),
                        QStringLiteral("- Target different components of the question"), QString(),
                        QStringLiteral("Respond in JSON format:"),
                        formatBlock(QStringLiteral("Why you chose this approach"), QStringLiteral("\"optimized search queries\""))});
        break;
    case Family::Claude:
        system = lines({QStringLiteral("You are an expert at analyzing complex questions and breaking them into focused search queries."),
                        QString(),
                        QStringLiteral("Task: Analyze the user's question and determine if it should be broken into multiple search queries."),
                        QString(), QStringLiteral("Guidelines:"), QStringLiteral("- Simple questions → 1 optimized query"),
                        QStringLiteral("- Complex questions with multiple aspects → 2-4 focused queries"),
                        QStringLiteral("- Each query should target a specific component or angle"),
                        QStringLiteral("- Avoid redundancy between queries"), QString(), QStringLiteral("Response format (JSON only):"),
                        formatBlock(QStringLiteral("Your analysis"), QStringLiteral("\"list\", \"of\", \"queries\"")), QString(),
                        QStringLiteral("Break down the following question appropriately:")});
        break;
    case Family::Gemini:
        system = lines({QStringLiteral("You are a query decomposition expert. Analyze complex questions and break them into focused search queries."),
                        QString(), QStringLiteral("Your task:"),
                        QStringLiteral("1. Determine if the question is complex enough to warrant multiple queries"),
                        QStringLiteral("2. If yes, break it into 2-4 specific, focused search queries"),
                        QStringLiteral("3. If no, provide 1 optimized query"),
                        QStringLiteral("4. Each query should target different aspects or components of the question"), QString(),
                        QStringLiteral("Output format (JSON):"),
                        formatBlock(QStringLiteral("Brief explanation of your approach"),
                                    QStringLiteral("\"query1\", \"query2\", \"query3\"")),
                        QString(), QStringLiteral("Examples:"),
                        QStringLiteral("Input: \"What are the best practices for project management and how do they impact team productivity?\""),
                        QStringLiteral("Output: {\"strategy\": \"multiple\", \"reasoning\": \"Question covers two distinct areas: project "
                                       "management practices and productivity impact\", \"queries\": [\"project management best practices "
                                       "methodologies frameworks\", \"team productivity improvement strategies\", \"project management impact "
                                       "on team performance\"]}"),
                        QString(), QStringLiteral("Input: \"How does machine learning work?\""),
                        QStringLiteral("Output: {\"strategy\": \"single\", \"reasoning\": \"Single focused topic that doesn't require "
                                       "decomposition\", \"queries\": [\"machine learning algorithms how it works basics\"]}")});
        break;
    }
    return {ChatMessage::system(system), ChatMessage::human(question)};
}

// Accepts a reply only when its JSON holds a list of strings under "queries". A failed check ends
// in the catch block, so the caller gets either the complete result or the fallback, never a
// partly filled one.
MultiQueryResult ChatInitializationService::parseMultiQueryResult(const QString& reply)
{
    try {
        const qsizetype open = reply.indexOf(QLatin1Char('{'));
        const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
        // Unlike in parseKeywords, a reply without braces counts as an error: "green tea brewing"
        // becomes the one query of the fallback.
        if (open < 0 || close < 0 || close < open)
            throw Error(QStringLiteral("No JSON found in response"));
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject())
            throw Error(parsed.error != QJsonParseError::NoError ? parsed.errorString() : QStringLiteral("not a JSON object"));
        const QJsonObject object = document.object();
        const QJsonValue queries = object.value(QStringLiteral("queries"));
        // "queries" is required, but an empty list passes and gives a result with no queries, so
        // callers must be ready for zero.
        if (!queries.isArray())
            throw Error(QStringLiteral("\"queries\" is missing"));
        MultiQueryResult result;
        for (const QJsonValue& q : queries.toArray()) {
            if (!q.isString())
                throw Error(QStringLiteral("a query is not a text"));
            result.queries << q.toString();
        }
        const QJsonValue strategy = object.value(QStringLiteral("strategy"));
        const QJsonValue reasoning = object.value(QStringLiteral("reasoning"));
        // Missing and null are allowed for both members; a value of another kind, such as a
        // number, rejects the whole reply even when its queries are good.
        if ((!strategy.isNull() && !strategy.isUndefined() && !strategy.isString()) ||
            (!reasoning.isNull() && !reasoning.isUndefined() && !reasoning.isString()))
            throw Error(QStringLiteral("\"strategy\" or \"reasoning\" is not a text"));
        // Any string is taken over, without a check against "single" and "multiple" or against the
        // number of queries. Only a missing or null value becomes "single".
        result.strategy = strategy.isString() ? strategy.toString() : QStringLiteral("single");
        result.reasoning = reasoning.toString();
        return result;
    } catch (const Error& e) {
        vlog::warn("Multi-query parsing error: ", e.message());
    }
    // The one query is the whole trimmed reply, including any broken JSON in it; an empty reply
    // gives one empty query.
    return {{reply.trimmed()}, QStringLiteral("single"), QStringLiteral("Fallback to single query due to parsing error")};
}

// Each call creates a separate memory, so conversations share one only if the caller passes the
// pointer on.
std::shared_ptr<ConversationMemory> ChatInitializationService::initializeMemory()
{
    return std::make_shared<ConversationMemory>();
}

} // namespace vantorel::common::ai
