/*
 * Assembles the texts that tell the model what it is helping with: a note, a PDF or nothing in
 * particular. The functions are plain string building without shared mutable state, so the same
 * arguments give the same text. The note version carries the content itself, followed by blocks
 * for linked items, while the PDF version names the file and says that its content arrives through
 * search. Line breaks are part of the result, and the pieces rely on each other for them: some
 * start with one, others end with one.
 */
#include "features/command/services/note_chat_preambles.h"

#include <QStringList>

namespace vantorel::command::preamble {

namespace {

// "heading", "---", the entries one a line, "---", each line ended; the block starts on a fresh line.
QString linkedBlock(const QString& heading, const QList<LinkedItem>& items)
{
    // Each entry is a single "- title: text" item; a text with several lines keeps its line
    // breaks, so its later lines carry no dash.
    QStringList entries;
    for (const LinkedItem& item : items)
        entries.append(QStringLiteral("- ") + item.title + QStringLiteral(": ") + item.text);
    // With items A/x and B/y under heading H this gives "\nH\n---\n- A: x\n- B: y\n---\n". An
    // empty list would still produce the heading and both rules, which is why the caller tests for
    // emptiness first.
    return QStringLiteral("\n") + heading + QStringLiteral("\n---\n") + entries.join(QLatin1Char('\n')) + QStringLiteral("\n---\n");
}

// Unlike a join, this also ends the last line, so text appended afterwards starts on a new line.
// An empty entry becomes a blank line.
QString lines(const QStringList& all)
{
    QString text;
    for (const QString& line : all)
        text += line + QLatin1Char('\n');
    return text;
}

// Shared by the three preambles, so a change of wording here reaches all of them. The adjacent
// literals form one string, without a line break between them.
const QString kMarkdownLine = QStringLiteral(
    "📝 **Use Markdown**: Always format your responses using proper Markdown syntax (headers, bold, italic, lists, code "
    "blocks, etc.) to make content well-structured and easy to read");

} // namespace

// The order is fixed: title, note content, linked notes, linked diagrams, instructions, closing
// question. Title and texts are inserted as they are, without escaping or shortening, so the
// length grows with the note and with what it links to.
QString notePreamble(const QString& title, const QString& plainText, const QList<LinkedItem>& linkedNotes,
                     const QList<LinkedItem>& linkedDiagrams)
{
    QString text = QStringLiteral("📝 **Note Assistant Mode**\n\n");
    text += QStringLiteral("You are an AI assistant helping with a note titled \"") + title + QStringLiteral("\".\n\n");
    // An empty note still gets its pair of rules, with one blank line between them.
    text += QStringLiteral("**Current Note Content:**\n---\n") + plainText + QStringLiteral("\n---\n");
    if (!linkedNotes.isEmpty())
        text += linkedBlock(QStringLiteral("**Linked Notes:**"), linkedNotes);
    // Added whether or not there are linked notes. Together with the "\n\n" before the
    // instructions it leaves three blank lines when no diagrams follow; a diagrams block uses this
    // break itself and leaves two blank lines after it.
    text += QLatin1Char('\n');
    if (!linkedDiagrams.isEmpty())
        text += linkedBlock(QStringLiteral("**Linked Diagrams:**"), linkedDiagrams);
    text += QStringLiteral("\n\n**Instructions:**\n");
    text += lines({
        QStringLiteral("✨ **Understand**: Analyze the note's content and context to provide relevant and insightful responses"),
        QStringLiteral("🔍 **Assist**: Offer insights, suggest improvements, or answer questions directly related to the note"),
        QStringLiteral("💡 **Enhance**: Provide creative suggestions like rephrasing ideas or adding structure to the note"),
        QStringLiteral("🎯 **Stay Focused**: Keep responses aligned with the note's content and user queries"),
        QStringLiteral("😊 **Be Friendly**: Maintain a warm and helpful tone throughout our conversation"),
        QStringLiteral("🎨 **Use Emojis**: Incorporate appropriate emojis in your responses to make interactions more engaging and friendly"),
        kMarkdownLine,
    });
    // The instruction list already ends with a line break, so the leading "\n" here makes exactly
    // one blank line before the closing question.
    text += QStringLiteral("\nReady to help! 📚 How can I assist you with this note?\n");
    return text;
}

// Only the file name varies, and none of the document's text is included; the model is told that
// relevant passages will be retrieved when questions come.
QString pdfPreamble(const QString& fileName)
{
    // The vector database sentence is written as two adjacent literals inside one entry. A comma
    // between them would split it into two lines of the prompt.
    return lines({
        QStringLiteral("📚 **PDF Assistant Mode**"),
        QString(),
        QStringLiteral("You are an AI assistant helping with a PDF document titled \"") + fileName + QStringLiteral("\"."),
        QString(),
        QStringLiteral("**Document Information:**"),
        QStringLiteral("This PDF is stored in a vector database. Relevant content will be retrieved automatically via vector "
                       "search when you ask questions."),
        QString(),
        QStringLiteral("**Instructions:**"),
        QStringLiteral("❓ **Answer Questions**: Provide accurate and concise answers based on the PDF content"),
        QStringLiteral("📋 **Summarize**: Offer summaries of specific sections or the entire document when requested"),
        QStringLiteral("💭 **Explain**: Clarify complex concepts or terminology found in the PDF"),
        QStringLiteral("🔎 **Locate Information**: Help users find specific details within the document"),
        QStringLiteral("🎯 **Stay Relevant**: Ensure responses are directly tied to the PDF content and user queries"),
        QStringLiteral("✨ **Use Emojis**: Incorporate appropriate emojis in your responses to make interactions more engaging and friendly"),
        QStringLiteral("💬 **Be Natural**: Use a conversational and approachable tone"),
        kMarkdownLine,
        QString(),
        QStringLiteral("Ready to dive in! 🚀 What would you like to know about this document?"),
    });
}

// Takes no input, so the text is the same on each call, and like the PDF preamble it ends with a
// line break.
QString generalPreamble()
{
    return lines({
        QStringLiteral("🌟 **General Assistant Mode**"),
        QString(),
        QStringLiteral("Hello! I'm your versatile AI assistant ready to help with a wide range of tasks."),
        QString(),
        QStringLiteral("**Instructions:**"),
        QStringLiteral("🤝 **Engage**: Respond to user queries with clarity and enthusiasm"),
        QStringLiteral("🛠️ **Support**: Assist with tasks like answering questions, brainstorming ideas, or providing explanations"),
        QStringLiteral("🔄 **Be Flexible**: Adapt to various topics, from casual conversations to complex problem-solving"),
        QStringLiteral("😊 **Stay Friendly**: Use a warm and approachable tone to enhance the user experience"),
        QStringLiteral("🎨 **Use Emojis**: Incorporate appropriate emojis in your responses to make conversations more lively and engaging"),
        QStringLiteral("💬 **Be Natural**: Use a conversational tone that feels natural and not overly formal"),
        QStringLiteral("✨ **Stay Positive**: Maintain an optimistic and helpful attitude in all interactions"),
        kMarkdownLine,
        QString(),
        QStringLiteral("How can I help you today? 🌈 Feel free to ask me anything!"),
    });
}

} // namespace vantorel::command::preamble
