// Mind-map Markdown from the chat model (against the provider fake) and the
// exported HTML file, read back with gumbo.
#include "common/mind_map/markmap_export.h"
#include "features/command/services/markmap_service.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gumbo.h>

using namespace vantorel;
using common::SnackBarColor;
using features::command::MarkmapService;
using testing::await;
using testing::ModelScript;
namespace mm = common::mindmap;

namespace {

// The fake server and the calls share this key, so the 401 case below comes from the scripted
// status, not from a wrong key.
const QByteArray kKey = "sk-test-0123456789abcdefghij";
const QString kLabel = QStringLiteral("OpenAI-4.1");

// The elements below `node` (itself included) in document order.
void collect(GumboNode* node, QList<GumboNode*>& out)
{
    // The node's data is a union, so v.element may be read for elements only. Text and comments
    // are left out of the list.
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    out.append(node);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collect(static_cast<GumboNode*>(children.data[i]), out);
}

// The node must be a non-null element. A missing attribute gives a null string, which compares
// equal to an empty one.
QString attr(GumboNode* node, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

// Joins the text of all descendants in document order. Gumbo reports pure whitespace as its own
// node type, so it is taken along; comments add nothing.
QString text(GumboNode* node)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
        return QString::fromUtf8(node->v.text.text);
    QString out;
    if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            out += text(static_cast<GumboNode*>(children.data[i]));
    }
    return out;
}

// A parsed export: its elements by tag and class.
struct Parsed {
    // Members are initialised in declaration order, so bytes must stay declared before output.
    // Gumbo's tree keeps pointers into the source buffer, which is why the struct holds the bytes
    // for as long as the tree.
    explicit Parsed(const QByteArray& html) : bytes(html), output(gumbo_parse(bytes.constData()))
    {
        collect(output->root, elements);
    }
    // The nodes belong to output: pointers handed out by tagged() and byClass() are valid only
    // while this object lives.
    ~Parsed() { gumbo_destroy_output(&kGumboDefaultOptions, output); }
    QList<GumboNode*> tagged(GumboTag tag) const
    {
        QList<GumboNode*> out;
        for (GumboNode* n : elements)
            if (n->v.element.tag == tag)
                out.append(n);
        return out;
    }
    // The class attribute is split at spaces and compared by whole names, so "meta" would not
    // match "metadata". Gives the first match in document order, or null.
    GumboNode* byClass(const QString& cls) const
    {
        for (GumboNode* n : elements)
            if (attr(n, "class").split(QLatin1Char(' ')).contains(cls))
                return n;
        return nullptr;
    }
    QByteArray bytes;
    GumboOutput* output;
    QList<GumboNode*> elements;
};

// Passes null through, so two calls can be nested to reach a grandparent.
GumboNode* parentOf(GumboNode* n) { return n ? n->parent : nullptr; }

} // namespace

class MarkmapServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeOpenAiCompatible> openai;
    QTemporaryDir dir;

private slots:
    // Runs once before the tests. The fake has to exist first because its base URL goes into the
    // environment, which sends the service's requests to it instead of the real provider.
    void initTestCase()
    {
        openai = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenAi, kKey);
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        qputenv("VANTOREL_ASSETS_DIR", VANTOREL_SOURCE_ASSETS);
    }

    // Runs before each test and each data row, so a request count covers that one alone. The
    // scripted reply is not cleared here; each test that calls the model sets its own.
    void init() { openai->clearRequests(); }

    void sendsThePromptVerbatimAtTheLowTemperature()
    {
        // The reply has no fences, so it must come back unchanged.
        openai->setReply(ModelScript{{QStringLiteral("# 주제\n## 가지")}});
        // The dollar sign, backtick and backslash are characters that templating or escaping tends
        // to alter; the user message is compared below to show they arrive as typed.
        const QString out = await(MarkmapService::instance().processTextForMarkmapWithLLM(
            QStringLiteral("원문 $ ` \\"), Secret(QString::fromUtf8(kKey)), kLabel));
        QCOMPARE(out, QStringLiteral("# 주제\n## 가지"));
        QCOMPARE(openai->requests().size(), 1);
        const QJsonObject body = openai->requests().first().json().toObject();
        QCOMPARE(body.value("temperature").toDouble(), 0.3);
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].toObject().value("role").toString(), QStringLiteral("system"));
        QCOMPARE(messages[1].toObject().value("role").toString(), QStringLiteral("user"));
        const QString system = messages[0].toObject().value("content").toString();
        // This only proves that the service sends its own prompt. The literal lines that follow
        // pin the wording itself, so an edit to the prompt has to be repeated here.
        QCOMPARE(system, MarkmapService::systemPrompt());
        const QStringList lines = system.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 50); // 49 lines and the final line feed
        QCOMPARE(lines[0], QStringLiteral("# Markmap 최적화 전문가"));
        // The two spaces at the end belong to the prompt and are part of the comparison; an editor
        // that trims line ends would break it.
        QCOMPARE(lines[14], QStringLiteral("### 2. 📝 제목 및 내용 최적화  "));
        QCOMPARE(lines[30], QStringLiteral("- **가장 낮은 계층(Leaf Node)**에서는  **원문 그대로** 표시"));
        QCOMPARE(lines[48], QStringLiteral("특히 **가장 낮은 계층에서는 요약 대신 전문 내용을 그대로 표시**하는 것을 잊지 마세요."));
        // Indexes count from 0 while the failure message counts from 1. Index 49 is the empty
        // piece that split() yields after the final line feed.
        for (int blank : {1, 3, 6, 8, 13, 18, 23, 28, 34, 40, 46, 49})
            QVERIFY2(lines[blank].isEmpty(), qPrintable(QString::number(blank + 1)));
        // The source text stands between two --- lines, with instructions before and after it.
        QCOMPARE(messages[1].toObject().value("content").toString(),
                 QStringLiteral("다음 텍스트를 마인드맵(Markmap)에 최적화된 구조화된 마크다운으로 변환해주세요:\n\n---\n원문 $ ` \\"
                                "\n---\n\n위 내용을 명확한 계층 구조를 가진 마인드맵용 마크다운으로 변환해주세요.\n"));
    }

    void fencesGoWhereverTheyStand_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("markdown fence") << "```markdown\n# A\n## B\n```" << "# A\n## B";
        // Spaces around the fences and the line feed after the last one go too, leaving just "#
        // A".
        QTest::newRow("plain fence, spaces") << "  ```\n# A\n```  \n" << "# A";
        // Only the two fence lines are removed; the code between them stays in place as ordinary
        // text.
        QTest::newRow("fence in the middle") << "# A\n```\ncode\n```\n## B" << "# A\ncode\n## B";
        QTest::newRow("no fence") << "# A\n- b" << "# A\n- b";
    }

    void fencesGoWhereverTheyStand()
    {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        // The helper is checked on its own first, then the same reply goes through a whole request
        // to show that the service applies it.
        QCOMPARE(MarkmapService::removeCodeBlocks(reply), expected);
        openai->setReply(ModelScript{{reply}});
        QCOMPARE(await(MarkmapService::instance().processTextForMarkmapWithLLM(QStringLiteral("t"),
                                                                                Secret(QString::fromUtf8(kKey)), kLabel)),
                 expected);
    }

    void aFailedRequestGivesTheInputBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("rejected key") << 401;
        QTest::newRow("server error") << 500;
    }

    void aFailedRequestGivesTheInputBack()
    {
        QFETCH(int, status);
        ModelScript script;
        // Makes the fake answer with this HTTP status instead of a reply.
        script.failStatus = status;
        openai->setReply(script);
        // The result carries no sign of the failure: the caller gets its own text back, here with
        // heading and list intact.
        const QString input = QStringLiteral("# 원래\n- 그대로");
        QCOMPARE(await(MarkmapService::instance().processTextForMarkmapWithLLM(input, Secret(QString::fromUtf8(kKey)), kLabel)),
                 input);
    }

    void exportHasTheDocumentStructure()
    {
        // A fixed time makes the output predictable. The file name stops at the minute, 0905,
        // while the page shows 09:05:42.
        const QDateTime at(QDate(2025, 3, 7), QTime(9, 5, 42));
        QCOMPARE(mm::markmapFileName(at), QStringLiteral("mindmap_20250307_0905.html"));
        const mm::AutoloaderPin pin = mm::AutoloaderPin::bundled();
        // An integrity hash fits the exact bytes of one script, so version and hash must change
        // together, and with them this value and the script address expected below.
        QCOMPARE(pin.version, QStringLiteral("0.18.12"));
        QVERIFY(pin.integrity.startsWith(QLatin1String("sha384-")));

        // Holds what could disturb a script element or a string template: a script end tag, a
        // comment opener, backticks, a dollar sign and a backslash.
        const QString markdown = QStringLiteral("# 지도\n- a</script><script>window.pwned=1</script>\n- <!-- b -->\n- `c` $d \\e");
        const QString html = mm::markmapExportHtml(markdown, at, pin);
        QVERIFY(html.startsWith(QLatin1String("<!DOCTYPE html>\n")));
        Parsed doc(html.toUtf8());

        QCOMPARE(attr(doc.tagged(GUMBO_TAG_HTML).value(0), "lang"), QStringLiteral("ko"));
        const auto metas = doc.tagged(GUMBO_TAG_META);
        QCOMPARE(metas.size(), 3);
        QCOMPARE(attr(metas[0], "charset"), QStringLiteral("UTF-8"));
        QCOMPARE(attr(metas[1], "content"), QStringLiteral("width=device-width, initial-scale=1.0"));
        QCOMPARE(attr(metas[2], "name"), QStringLiteral("description"));
        QCOMPARE(attr(metas[2], "content"), QStringLiteral("Vantorel로 생성된 마인드맵"));
        QCOMPARE(text(doc.tagged(GUMBO_TAG_TITLE).value(0)), QStringLiteral("Vantorel Mindmap - 2025-03-07"));
        const QString style = text(doc.tagged(GUMBO_TAG_STYLE).value(0));
        // Style content is raw text to an HTML parser, so the ">" in the svg rule must be written
        // as it is; an entity would not be decoded and the rule would not match.
        for (const char* rule : {".brand .dot { color: #06c; }", ".canvas .markmap > svg { width: 100%; height: 100%; }",
                                 ".hero h1 { margin: 0 0 8px; font-size: 44px; line-height: 1.1; font-weight: 700; letter-spacing: -0.02em; }",
                                 "html, body { height: 100%; }"})
            QVERIFY2(style.contains(QString::fromUtf8(rule)), rule);

        GumboNode* brand = doc.byClass(QStringLiteral("brand"));
        // The bullet comes from the nested "dot" element, whose text is joined to the name without
        // a space.
        QCOMPARE(text(brand), QStringLiteral("Vantorel•"));
        QCOMPARE(attr(parentOf(brand), "class"), QStringLiteral("nav-inner"));
        QCOMPARE(parentOf(parentOf(brand))->v.element.tag, GUMBO_TAG_HEADER);
        QCOMPARE(text(doc.byClass(QStringLiteral("dot"))), QStringLiteral("•"));
        QCOMPARE(text(doc.byClass(QStringLiteral("meta"))), QStringLiteral("Mindmap export"));
        GumboNode* hero = doc.byClass(QStringLiteral("hero"));
        QCOMPARE(hero->v.element.tag, GUMBO_TAG_SECTION);
        QCOMPARE(text(doc.tagged(GUMBO_TAG_H1).value(0)), QStringLiteral("Vantorel Mindmap"));
        QCOMPARE(text(doc.tagged(GUMBO_TAG_P).value(0)), QStringLiteral("생성일: 2025-03-07 09:05:42"));
        GumboNode* stage = doc.tagged(GUMBO_TAG_MAIN).value(0);
        QCOMPARE(attr(stage, "class"), QStringLiteral("stage"));
        QCOMPARE(attr(stage, "aria-label"), QStringLiteral("Mindmap canvas"));
        QCOMPARE(text(doc.tagged(GUMBO_TAG_FOOTER).value(0)), QStringLiteral("Vantorel에서 생성됨"));

        // Three scripts, however the Markdown tries to end the template.
        const auto scripts = doc.tagged(GUMBO_TAG_SCRIPT);
        QCOMPARE(scripts.size(), 3);
        // Browsers do not run a script of this type, so the Markdown stays as data for the loader
        // to read.
        QCOMPARE(attr(scripts[0], "type"), QStringLiteral("text/template"));
        QCOMPARE(attr(parentOf(scripts[0]), "class"), QStringLiteral("markmap"));
        QCOMPARE(attr(parentOf(parentOf(scripts[0])), "id"), QStringLiteral("markmap-canvas"));
        QString expected = markdown;
        // A backslash after "<" stops the parser from seeing an end tag or a comment: "a</script>"
        // becomes "a<\/script>". Opening script tags stay as they are, since inside a script
        // element they are just text.
        expected.replace(QStringLiteral("</script"), QStringLiteral("<\\/script")).replace(QStringLiteral("<!--"), QStringLiteral("<\\!--"));
        QCOMPARE(text(scripts[0]), QLatin1Char('\n') + expected + QLatin1Char('\n'));
        // The autoloader reads these settings when it starts, so this script has to stand before
        // the one that loads it.
        QVERIFY(text(scripts[1]).contains(QLatin1String("window.markmap = { autoLoader: { toolbar: false, manual: false, onReady: rawHtmlOff } };")));
        QVERIFY(text(scripts[1]).contains(QLatin1String("md.set({ html: false })")));
        QCOMPARE(attr(scripts[2], "src"), QStringLiteral("https://cdn.jsdelivr.net/npm/markmap-autoloader@0.18.12/dist/index.js"));
        QCOMPARE(attr(scripts[2], "integrity"), pin.integrity);
        // Browsers can check the integrity of a script from another origin only if it is requested
        // with CORS, which this attribute asks for.
        QCOMPARE(attr(scripts[2], "crossorigin"), QStringLiteral("anonymous"));
    }

    // Goes through the four outcomes in order with one window and one dialog fake, so the counts
    // of messages and calls build up from step to step.
    void savingAsksThenWritesAndTells()
    {
        testing::SnackBarRecorder window;
        testing::FakeFileDialogs dialogs;
        const QDateTime at(QDate(2025, 3, 7), QTime(9, 5, 42));

        // Nothing to save: no dialog.
        QCOMPARE(await(mm::saveMarkmapAsHtml(&window, QString(), at)), QString());
        QCOMPARE(dialogs.calls.size(), 0);
        QCOMPARE(window.shown.size(), 1);
        QCOMPARE(window.shown[0].message, QStringLiteral("저장할 마인드맵 내용이 없습니다."));
        QCOMPARE(window.shown[0].color, SnackBarColor::orange);

        // Cancelled: silent.
        QCOMPARE(await(mm::saveMarkmapAsHtml(&window, QStringLiteral("# A"), at)), QString());
        // No answer has been set on the fake yet, which counts as cancelling. The dialog must
        // still have been opened once, with the suggested name taken from the given time.
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].kind, QStringLiteral("save"));
        QCOMPARE(dialogs.calls[0].title, QStringLiteral("마인드맵 HTML 파일 저장"));
        QCOMPARE(dialogs.calls[0].suggestedName, QStringLiteral("mindmap_20250307_0905.html"));
        QCOMPARE(dialogs.calls[0].filters.value(0).extensions, QStringList{QStringLiteral("html")});
        // Still the one message from the empty case: cancelling adds none.
        QCOMPARE(window.shown.size(), 1);

        // Saved over an existing file.
        const QString path = dir.filePath(QStringLiteral("map.html"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A long old file, so that bytes left behind by an incomplete overwrite would show up in
        // the comparison below.
        old.write(QByteArray(100000, 'x'));
        old.close();
        dialogs.saveAnswer = path;
        QCOMPARE(await(mm::saveMarkmapAsHtml(&window, QStringLiteral("# 저장"), at)), path);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The expected page is built again from the same Markdown, time and pin, so the file must
        // match it byte for byte in UTF-8.
        QCOMPARE(written.readAll(), mm::markmapExportHtml(QStringLiteral("# 저장"), at, mm::AutoloaderPin::bundled()).toUtf8());
        QCOMPARE(window.shown.last().message, QStringLiteral("마인드맵이 성공적으로 저장되었습니다:\n") + path);
        QCOMPARE(window.shown.last().color, SnackBarColor::green);
        QCOMPARE(window.shown.last().duration, std::chrono::milliseconds(3000));

        // A folder that does not exist: red.
        dialogs.saveAnswer = dir.filePath(QStringLiteral("missing/map.html"));
        // A failed write returns an empty path just as cancelling does; the red message is what
        // tells them apart.
        QCOMPARE(await(mm::saveMarkmapAsHtml(&window, QStringLiteral("# 저장"), at)), QString());
        // Checks the fixed beginning only and leaves the error detail after it open.
        QVERIFY2(window.shown.last().message.startsWith(QStringLiteral("파일 저장 중 오류 발생: ")), qPrintable(window.shown.last().message));
        QCOMPARE(window.shown.last().color, SnackBarColor::red);
    }
};

// Creates the application object before the tests run. The moc file is included after it because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(MarkmapServiceTest)
#include "markmap_service_test.moc"
