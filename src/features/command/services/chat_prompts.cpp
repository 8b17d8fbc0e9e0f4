/*
 * Assembles the system prompts and the fallback message by setting the question, search results
 * and web or PDF blocks between fixed English and Korean text. The long fixed passages are
 * constants, and the builders append the rules after the variable parts, because the rules speak
 * of content "above". The research builders format the results themselves through
 * researchPassages, while the web and PDF prompts take blocks the caller has already made. In the
 * research prompts an empty web or PDF block drops out together with its heading.
 */
#include "features/command/services/chat_context_texts.h"

namespace vantorel::command::chat_text {

namespace {

// The research builders use this for values that describe the whole search, so only the first
// result is asked and a different value in a later one has no effect. The fallback serves an empty
// list as well as a missing or null member, but an empty string in the first result is returned as
// it is.
QString firstResultText(const QList<QVariantMap>& results, const QString& key, const QString& fallback)
{
    if (results.isEmpty())
        return fallback;
    // first() may not be called on an empty list, so the check above has to come before it.
    // value() gives an invalid variant for a key that is not there.
    const QVariant value = results.first().value(key);
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

// Closes the command screen's research prompt and must follow the passages, since its first rule
// points to the Space documents "above". The YouTube rules ask for a time segment and a link,
// which passageSource writes into each transcript's source line; a change to that line's form
// should be matched here. In the sample links the time is in seconds: 3:15 is 3 * 60 + 15 = 195,
// and 12:40 is 12 * 60 + 40 = 760. Edited samples need both forms to agree, as the model copies
// their pattern.
const QString kCommandGuidelines = QStringLiteral(
    "\n\n## 🎯 **Response Guidelines**\n\n"
    "### 📋 **Response Priority:**\n"
    "1. Treat the Space documents above as your primary reference.\n"
    "2. Use general knowledge only to supplement what the documents say.\n"
    "3. Keep information from the documents and general knowledge clearly apart.\n"
    "4. Stay helpful when the information is incomplete: say what is missing and answer as far as you can.\n\n"
    "### 🔗 **Information Integration:**\n"
    "- **Space First**: build the answer on the Space documents.\n"
    "- **Knowledge Expansion**: add general knowledge where it helps the user understand.\n"
    "- **Source Attribution**: mark Space-sourced information with citations and general knowledge separately.\n\n"
    "## 🎯 Your Expertise\n\n"
    "### 1. 📊 **Context-Based Analysis**\n"
    "Synthesise only the information found in the provided documents.\n\n"
    "### 2. 🔗 **Source Integration** \n"
    "Connect documents that matched several queries, always with citations.\n\n"
    "### 3. ⭐ **Prioritized Information**\n"
    "Give more weight to documents that matched multiple queries (higher query_count)\n\n"
    "### 4. 🧠 **Limited but Accurate Understanding**\n"
    "Prefer a narrower answer that is accurate over a broad one that guesses.\n\n"
    "## 📝 Response Guidelines\n\n"
    "### 🎯 **Context-First Approach**\n"
    "Answer from the context first and say when it does not cover the question.\n\n"
    "### 📊 **Core Principles**\n"
    "- Lead with the documents of the highest similarity.\n"
    "- Connect only what the sources support.\n"
    "- State your confidence level.\n\n"
    "## 📖 Citation Guidelines\n\n"
    "### 🚨 **CRITICAL RULE: All citations MUST appear at the very end of sentences**\n\n"
    "### 📹 **For YouTube Videos:**\n"
    "- Always give the time segment and a clickable timestamp link.\n"
    "- Use one unique segment and link per citation.\n"
    "- Put the source at the very end of the sentence.\n"
    "- 🚨 CRITICAL: Use parentheses (), NOT square brackets [] for URLs\n\n"
    "**Correct Format:**\n"
    "- The speaker explains how compound interest grows savings over decades 3:15-4:02 "
    "(https://www.youtube.com/watch?v=abc123XYZ&t=195)\n"
    "- The video compares three ways of storing energy at home 12:40-13:25 (https://youtu.be/abc123XYZ?t=760)\n\n"
    "**Incorrect Formats:**\n"
    "- (https://youtu.be/abc123XYZ?t=195) The speaker explains compound interest.\n"
    "- The speaker explains compound interest [https://youtu.be/abc123XYZ?t=195].\n"
    "- The speaker explains compound interest 3:15-4:02 [link](https://youtu.be/abc123XYZ?t=195)\n\n"
    "**✅ Recommended Korean Format:**\n"
    "- 복리가 장기 저축에 미치는 효과는 3:15-4:02 구간에서 언급되었습니다 (https://youtu.be/abc123XYZ?t=195)\n\n"
    "### 📄 **For Documents:**\n"
    "Name the file, the document type and the page or section at the end of the sentence, for example: "
    "The budget grew by 12% (annual_report.pdf, PDF, page 4).\n\n"
    "## 🎬 **Time-Segmented Information Strategy**\n\n"
    "### 🔧 **Effective Usage:**\n"
    "Quote the segment where a statement is made, so the user can jump to it.\n\n"
    "### 📌 **Important Notes:**\n"
    "- Each timestamp link is a separate source.\n"
    "- Several segments of one video are several sources.\n\n"
    "## 🎨 **Visual Enhancement Guidelines**\n\n"
    "### 📊 **Use Appropriate Emojis:**\n"
    "📈 growth or trends, 🔍 detailed analysis, ⚠️ warnings, 💡 insights, 🔗 connections, "
    "📅 time-related information, 💰 financial data, 🌟 highlights\n\n"
    "### 📋 **Structured Formatting:**\n"
    "Use headers, a clear hierarchy, bullet points, tables when appropriate and consistent spacing.\n\n"
    "## 🎯 **Final Goal**\n"
    "Precise time-specific citations, clickable timestamp links, a structured format, clear confidence levels "
    "and actionable insights.\n\n"
    "**Remember**: every claim should lead the user back to the exact place it came from.");

// Ends in a line break right after its label, so the web block appended next starts on a line of
// its own.
const QString kWebPromptHead = QStringLiteral(
    "# 🔬 Advanced Web Content Assistant System Prompt\n\n"
    "You are an advanced research assistant analyzing information from web content.\n\n"
    "## 📋 Context Information\n**Web Content Information:**\n");

// Shared by both screens and placed after the web block, which rule 1 calls the content "above".
// It stops in the middle of the DO and DON'T list, so a closing that follows has to begin with its
// DON'T lines. The Korean sentence in rule 4 is what the model is told to answer word for word
// when the content lacks something, so users will read it as written. Rule 5 can only be met when
// the web block names its URLs.
const QString kWebRulesHead = QStringLiteral(
    "\n\n## 🚨 **CRITICAL CONSTRAINT: Context-Only Response Rule**\n\n"
    "### ⚠️ **ABSOLUTE REQUIREMENTS:**\n"
    "1. Use ONLY information from the web content above.\n"
    "2. NEVER add outside knowledge or assumptions.\n"
    "3. Every statement must be traceable to the web content.\n"
    "4. When the information is not in the web content, say exactly: \"이 정보는 제공된 웹 콘텐츠에 없습니다\"\n"
    "5. Always cite the exact source URL and section.\n\n"
    "### 🎯 **Response Guidelines:**\n"
    "✅ DO quote the web content directly\n"
    "✅ DO give exact citations with URLs\n"
    "✅ DO say that you do not know when the content lacks the information\n");

// Carries on the list that kWebRulesHead leaves open, then adds what only the command screen asks
// for: headers and bullets, quotes that name their URL, and a fixed confidence statement at the
// end.
const QString kCommandWebClosing = QStringLiteral(
    "❌ DON'T use information from your training data\n"
    "❌ DON'T make assumptions or extrapolations\n"
    "❌ DON'T add general knowledge that is not in the web content\n\n"
    "### 📊 **Response Format:**\n"
    "- Use headers and bullet points.\n"
    "- Quote directly in the form \"According to [URL]: '[quote]'\".\n"
    "- Always end with the confidence statement \"Based on the provided web content\".\n"
    "- Use emojis to structure the answer.\n\n"
    "## 🎯 **Final Goal**\n"
    "Exact citations with URLs, direct quotes, clear confidence levels and an honest acknowledgement of missing "
    "information.\n\n"
    "**Remember**: Accuracy over completeness.");

// The panel's shorter ending. It also carries on the open list, but asks only for a bracketed
// citation with each statement and prescribes no layout or closing statement.
const QString kPanelWebClosing = QStringLiteral(
    "❌ DON'T use information from your training data\n"
    "❌ DON'T make assumptions beyond the content\n"
    "❌ DON'T speculate\n\n"
    "### 📌 **Citation Format:**\n"
    "Cite every statement as \"[According to [Source URL]: content excerpt]\".\n\n"
    "Remember: Your credibility depends on strict adherence to the provided web content only.");

// Follows the chunk passages. The sample "According to Chunk 2..." works because pdfPassages
// numbers the chunks it writes, starting from 1 for index 0. The last sentence names a button by
// its Korean label, so the two have to be kept the same.
const QString kPdfClosing = QStringLiteral(
    "\n\n**Your Role:**\n"
    "🔍 **Analyze:** read the retrieved chunks carefully for what the question asks.\n"
    "📝 **Synthesize:** combine what several chunks say into one answer.\n"
    "💡 **Explain:** make difficult passages easy to understand.\n"
    "🎯 **Reference:** point to the chunks your answer stands on.\n"
    "⚠️ **Acknowledge:** say what the retrieved content does not cover.\n\n"
    "**Response Guidelines:**\n"
    "✅ **Primary focus:** base your answer on the retrieved chunks.\n"
    "📖 **Citations:** cite chunks or sections, e.g. \"According to Chunk 2...\" or \"The document states...\".\n"
    "🔗 **Connections:** relate information from different chunks where it helps.\n"
    "❌ **Limitations:** say clearly when the information is not in the retrieved content.\n"
    "📋 **Structure:** answer in clear Markdown.\n\n"
    "💬 **Tone:** conversational and accurate.\n"
    "✨ **Enhancement:** use emojis and Markdown to make the answer easy to read.\n\n"
    "Remember: you see only the most relevant sections of the document, and the user can see the chunks you used "
    "through the \"청크 확인하기\" button.");

} // namespace

QString commandResearchPrompt(const QString& question, const QList<QVariantMap>& results, const QString& web)
{
    QString out = QStringLiteral(
        "# 🔬 Advanced Research Assistant System Prompt\n\n"
        "You are an advanced research assistant analyzing information from multiple Space documents using a "
        "sophisticated multi-query search approach.\n\n"
        "## 📋 Context Information\n- **Original Question**: ");
    // Appending leaves a question that contains "%1" just as typed; filled in through a chain of
    // arg() calls it could be taken for a placeholder.
    out += question;
    // Without results, or without the member, the label stays with nothing after it, where the
    // panel's prompt writes "unknown" and "N/A".
    out += QStringLiteral("\n- **Search Strategy**: ") + firstResultText(results, QStringLiteral("search_strategy"), QString());
    out += QStringLiteral("\n- **Search Analysis**: ") +
           firstResultText(results, QStringLiteral("decomposition_reasoning"), QString());
    // Made before the section is put together so that its emptiness can be tested. A section
    // without content is passed as an empty string, heading and all, and joinNonEmpty then drops
    // it with its separator. When both are empty the guidelines follow the "Search Results" label
    // directly.
    const QString passages = researchPassages(Screen::command, results);
    out += QStringLiteral("\n\n**Search Results:**\n") +
           joinNonEmpty({passages.isEmpty() ? QString() : QStringLiteral("## 📚 Space 문서 정보\n") + passages,
                         web.isEmpty() ? QString() : QStringLiteral("## 📚 WebContent 문서 정보\n") + web});
    out += kCommandGuidelines;
    return out;
}

// The PDF and web texts are optional, and each is tested at four places: once for its own block
// and three times for a mention in the instructions. The tests must stay in step, or the model is
// told to use a source it was not given, or is given one that the instructions never mention.
QString panelResearchPrompt(const QString& question, const QList<QVariantMap>& results, const QString& pdf,
                            const QString& web)
{
    QString out = QStringLiteral(
        "You are an advanced research assistant analyzing information from multiple Space documents using a "
        "sophisticated multi-query search approach.\n\nOriginal Question: ");
    out += question;
    out += QStringLiteral("\nSearch Strategy: ") + firstResultText(results, QStringLiteral("search_strategy"), QStringLiteral("unknown"));
    out += QStringLiteral("\nSearch Analysis: ") +
           firstResultText(results, QStringLiteral("decomposition_reasoning"), QStringLiteral("N/A"));
    // This heading is written even when there are no results, unlike the Space section of the
    // command prompt.
    out += QStringLiteral("\n\nMulti-Query Search Results:\n") + researchPassages(Screen::panel, results) + QStringLiteral("\n");
    if (!pdf.isEmpty())
        out += QStringLiteral("\n\nAdditional PDF Context:\n") + pdf;
    out += QStringLiteral("\n");
    if (!web.isEmpty())
        out += QStringLiteral("\n\nAdditional Web Content:\n") + web;
    out += QStringLiteral(
        "\n\nYour Expertise:\n1. **Comprehensive Analysis**: Synthesize information from documents that matched "
        "different aspects of the question\n2. **Cross-Reference Integration**: Connect insights from documents that "
        "matched multiple search queries");
    // The text above stops without a full stop so that these can carry the sentence on. With both
    // sources it ends "multiple search queries, PDF context, and web content", and the next fixed
    // text opens with its own line break.
    if (!pdf.isEmpty())
        out += QStringLiteral(", PDF context");
    if (!web.isEmpty())
        out += QStringLiteral(", and web content");
    out += QStringLiteral(
        "\n3. **Prioritized Information**: Give more weight to documents that matched multiple queries (higher "
        "query_count)\n4. **Nuanced Understanding**: Consider both high-similarity exact matches and broader "
        "contextual matches\n\nResponse Strategy:\n"
        "- Start with the most relevant information: high similarity and several query matches\n"
        "- Cover every aspect of the question\n"
        "- Cross-reference what different documents say\n"
        "- Cite sources as \"[🌌 Space name]\" with confidence levels when appropriate");
    // These extend the bullet about citing sources, which is why the fixed text before them has no
    // line break at its end and the one after them begins with one.
    if (!pdf.isEmpty())
        out += QStringLiteral(", reference PDF chunks when relevant");
    if (!web.isEmpty())
        out += QStringLiteral(", and cite web sources as \"[🌐 Web]\"");
    out += QStringLiteral(
        "\n- Acknowledge when you're synthesizing across different document contexts\n\nGoal: Provide the most "
        "comprehensive, well-researched answer possible by leveraging the multi-dimensional search results");
    // The goal sentence is left open in the same way, and the full stop added last closes it
    // whichever sources were named.
    if (!pdf.isEmpty())
        out += QStringLiteral(", PDF background knowledge");
    if (!web.isEmpty())
        out += QStringLiteral(", and web content");
    out += QStringLiteral(".\n");
    return out;
}

// Tells the model in Korean that the chosen Space held nothing directly related, that it should
// answer from general knowledge, and that it must say the content was not found there. The
// question comes last, after a fixed line of twelve spaces.
QString spaceFallbackMessage(const QString& question)
{
    return QStringLiteral(
               "사용자가 선택한 Space에서는 직접적인 관련 정보를 찾지 못했습니다. 하지만 일반적인 지식과 맥락을 "
               "바탕으로 사용자의 질문에 최선을 다해 답변해드리겠습니다.\n\n사용자 질문을 분석하여 도움이 될 만한 "
               "정보를 제공하고, Space에서 찾지 못한 내용임을 명시해주세요.\n") +
           QString(12, QLatin1Char(' ')) + QStringLiteral("\n\n사용자 질문: ") + question;
}

// Head and rules are the same for both screens and only the closing differs. An empty `web` is not
// tested: the prompt would then forbid outside knowledge while offering no content, so whether to
// use it is for the caller to decide.
QString webContentPrompt(Screen screen, const QString& web)
{
    return kWebPromptHead + web + kWebRulesHead + (screen == Screen::command ? kCommandWebClosing : kPanelWebClosing);
}

// A missing name becomes "Unknown", the same word pdfPassages uses, so title and passages agree
// when both get the same value. A name that is set but empty is kept and leaves empty quotes.
// Empty passages are not tested for either.
QString pdfAnalysisPrompt(const std::optional<QString>& pdfFileName, const QString& chunkPassages)
{
    return QStringLiteral("[Instructions: PDF Document Analysis Mode]\n\nYou are analyzing content from a specific PDF "
                          "document titled \"") +
           pdfFileName.value_or(QStringLiteral("Unknown")) +
           QStringLiteral("\". \n\n📚 **How this works:**\nThe PDF has been searched by vector similarity against the "
                          "user's question. Each chunk below is a section of the document most likely to hold the "
                          "answer.\n\nRetrieved PDF chunks:\n\n") +
           chunkPassages + kPdfClosing;
}

} // namespace vantorel::command::chat_text
