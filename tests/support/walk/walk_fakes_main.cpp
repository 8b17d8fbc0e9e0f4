// The outside services of the chat on loopback, for walking the running
// application by hand: the OpenAI fake (chat and embeddings), the local chat
// backend, the document-parse API and two web pages. It writes the settings
// that name them, as "export NAME=value" lines, to the file given as its one
// argument, and serves until it is ended.
//
//   build/tests/support/walk_fakes env.sh && . ./env.sh && scripts/run

#include "support/fakes/fake_chat_backend.h"
#include "support/fakes/fake_document_parse.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/fakes/fake_page_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstdio>

using namespace vantorel::testing;

namespace {

// The same constants go to the fakes and into the settings file, so the two sides cannot drift
// apart.
const QByteArray kOpenAiKey = "sk-walk-openai";
const QByteArray kUpstageKey = "up-walk-upstage";

// Takes the last message whatever its role. Content that is not a plain string, such as an array
// of parts, gives an empty text, as does a request without messages.
QString lastUserText(const RecordedRequest& request)
{
    const QJsonArray messages = request.json().toObject().value(QStringLiteral("messages")).toArray();
    return messages.isEmpty() ? QString() : messages.last().toObject().value(QStringLiteral("content")).toString();
}

// The model's side of every call of an answer, told apart by its prompt.
ModelScript modelReply(const RecordedRequest& request)
{
    const QString body = QString::fromUtf8(request.body);
    if (body.contains(QStringLiteral("precise keyword extractor")))
        return ModelScript{{QStringLiteral(R"({"keywords": ["회의", "예산"]})")}};
    if (body.contains(QStringLiteral("noteId,score")) || body.contains(QStringLiteral("노트ID,평가점수"))) {
        QStringList lines;
        // Collects each 36-character id that follows "ID: " and scores it 9, one "id,9,reason"
        // line per match, so no note ranks above another. A prompt without such ids gets an empty
        // reply.
        static const QRegularExpression id(QStringLiteral("ID: ([0-9a-f-]{36})"));
        for (auto it = id.globalMatch(body); it.hasNext();)
            lines << it.next().captured(1) + QStringLiteral(",9,질문과 맞음");
        return ModelScript{{lines.join(QLatin1Char('\n'))}};
    }
    if (body.contains(QStringLiteral("break it into focused search queries"))) {
        // The plan holds a single query, the last message cut to 200 characters, so the search
        // that follows stays tied to what was asked.
        const QJsonObject plan{{"queries", QJsonArray{lastUserText(request).left(200)}}, {"strategy", "single"}, {"reasoning", "한 갈래"}};
        return ModelScript{{QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact))}};
    }
    // The answer for any call not matched above. Its Markdown has a heading, bold text and a
    // nested list, to show how the application renders them.
    return ModelScript{{QStringLiteral("## 정리\n\n"), QStringLiteral("- 첫째: 예산은 **500만 원**입니다.\n"),
                        QStringLiteral("- 둘째: 회의는 금요일입니다.\n"), QStringLiteral("  - 세부: 3층 회의실\n\n"),
                        QStringLiteral("짧은 답을 마칩니다.")}};
}

// Both arguments go in as HTML, unescaped, so a caller must escape "<" and "&" itself. The title
// fills two places.
QByteArray page(const QString& title, const QString& text)
{
    return QStringLiteral("<html><head><title>%1</title></head><body><article><h1>%1</h1><p>%2</p></article></body></html>")
        .arg(title, text)
        .toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: walk_fakes ENV_FILE\n");
        return 2;
    }
    // The fakes are locals of main, so they serve until the event loop returns. They are built
    // before the file is written because it carries their addresses, whose ports can differ from
    // run to run.
    FakeOpenAiCompatible openai(FakeOpenAiCompatible::Profile::OpenAi, kOpenAiKey);
    openai.setScript(modelReply);
    FakeDocumentParse parse(kUpstageKey);
    FakePageServer pages;
    pages.page(QStringLiteral("/budget"), page(QStringLiteral("예산 안내"), QStringLiteral("올해 예산은 500만 원으로 정해졌습니다.")));
    pages.page(QStringLiteral("/meeting"), page(QStringLiteral("회의 일정"), QStringLiteral("회의는 매주 금요일 3층에서 열립니다.")));
    FakeChatBackend backend;
    // The order matters: the reply text below cites these entries as [1] and [2].
    const QJsonArray urls{QJsonObject{{"title", "예산 안내"}, {"url", pages.baseUrl() + "/budget"}, {"snippet", "올해 예산"}},
                          QJsonObject{{"title", "회의 일정"}, {"url", pages.baseUrl() + "/meeting"}, {"snippet", "매주 금요일"}}};
    backend.setReply({.body = FakeChatBackend::textEvent(QStringLiteral("웹에서 찾은 답입니다.\n\n- 예산: 500만 원 [1]\n- 회의: 금요일 [2]"))
                              + FakeChatBackend::event({{"type", "urls"}, {"data", QJsonObject{{"referenced_urls", urls}}}})
                              + FakeChatBackend::event({{"type", "done"}})});

    QFile out(QString::fromLocal8Bit(argv[1]));
    // Truncates, so no settings of an earlier run remain.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "walk_fakes: cannot write %s\n", argv[1]);
        return 1;
    }
    // Single quotes keep the shell from expanding anything in the value. A value must not hold a
    // single quote itself, as that would end the quoting early.
    const auto line = [&](const char* name, const QByteArray& value) { out.write("export " + QByteArray(name) + "='" + value + "'\n"); };
    line("OPENAI_BASE_URL", openai.baseUrl().toUtf8());
    line("OPENAI_API_KEY", kOpenAiKey);
    line("UPSTAGE_BASE_URL", parse.baseUrl().toUtf8());
    line("UPSTAGE_API_KEY", kUpstageKey);
    line("CHAT_BACKEND_BASE_URL", backend.baseUrl().toUtf8());
    line("WALK_PAGES_URL", pages.baseUrl().toUtf8());
    // Closed before the event loop starts, because exec() blocks while serving and buffered lines
    // might otherwise not be in the file when another shell reads it.
    out.close();
    return app.exec();
}
