// Procedures (POST/GET /rest/v1/rpc) and functions (/functions/v1) through the client.

#include "backend/backend_error.h"
#include "backend/functions/functions_client.h"
#include "devserver/functions/functions_service.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QJsonDocument>
#include <QTest>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;

namespace {

// Calls SQL procedures and server functions through the client and compares values, statuses and
// error bodies. initTestCase starts one server with the SQL below and one configured secret, then
// registers four handlers whose replies the invoke tests read back. Tests share that server and
// its tables with no reset in between, so a test that counts rows truncates first or uses fresh
// accounts. In the SQL, b has a default so that it can be left out, with ordinality keeps the
// order of the given codes, and volatile marks a function that writes.
const char* kFixture = R"SQL(
create function public.add_numbers(a int, b int default 10) returns int language sql immutable as $$ select a + b $$;
create function public.whoami() returns jsonb language sql stable as $$
  select jsonb_build_object('role', auth.role(), 'uid', auth.uid(), 'email', auth.email(), 'claims_role', auth.jwt() ->> 'role')
$$;
create table public.cells (id serial primary key, script int not null, code text not null);
create function public.replace_cells(p_script int, p_codes text[]) returns setof public.cells language plpgsql as $$
begin
  delete from public.cells where script = p_script;
  return query insert into public.cells (script, code) select p_script, c from unnest(p_codes) with ordinality as u(c, n) order by n returning *;
end $$;
create function public.append_cells(p_script int, p_codes text[]) returns setof public.cells language sql as $$
  insert into public.cells (script, code) select p_script, c from unnest(p_codes) c returning *
$$;
create function public.touch() returns void language sql as $$ select $$;
create function public.fail_with(msg text) returns int language plpgsql as $$
begin raise exception '%', msg using detail = 'the detail', hint = 'the hint'; end $$;
create function public.sum_of(xs real[]) returns double precision language sql as $$ select sum(x)::float8 from unnest(xs) x $$;
create function public.write_something() returns int language sql volatile as $$ insert into public.cells (script, code) values (0, 'x') returning id $$;
create table public.keepsakes (user_id uuid not null references auth.users (id) on delete cascade, note text);
)SQL";

} // namespace

class RpcFunctionsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    std::unique_ptr<BackendClient> anon;
    std::unique_ptr<BackendClient> user;
    std::unique_ptr<BackendClient> service;
    // The shared signed-in user. deleteUser() must leave this account in place, because the user
    // client is logged in as ann.
    TestUser ann;

private slots:
    void initTestCase()
    {
        // A failed start is reported here with its message. QFAIL returns at once, so the code
        // below can rely on the harness and on ann.
        try {
            // keyFunctions_data relies on this list of secrets: the key named here is served,
            // while the ones left out give the unconfigured answers.
            harness = std::make_unique<BackendHarness>(HarnessOptions{
                .extraSql = QString::fromUtf8(kFixture),
                .secrets = {{QStringLiteral("OPENAI_API_KEY"), Secret(QStringLiteral("sk-test-openai"))}}});
            ann = harness->createUser(QStringLiteral("ann@example.com"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        anon = harness->anonClient();
        user = harness->userClient(ann);
        service = harness->serviceClient();

        auto* functions = harness->server().service<devserver::FunctionsService>();
        // Sends back what arrived at the server, so a test can see the method, headers, body and
        // role that the client really produced.
        functions->registerFunction(QStringLiteral("echo"), [](const devserver::FunctionRequest& r) {
            return devserver::HttpReply::json(200, QJsonObject{{QStringLiteral("method"), QString::fromLatin1(r.method)},
                                                               {QStringLiteral("contentType"), QString::fromUtf8(devserver::header(r.http, "content-type"))},
                                                               {QStringLiteral("custom"), QString::fromUtf8(devserver::header(r.http, "x-custom"))},
                                                               {QStringLiteral("body"), QString::fromUtf8(r.body)},
                                                               {QStringLiteral("role"), r.caller.role}});
        });
        // A reply that is not JSON. The body is two Hangul syllables, six bytes in UTF-8, so
        // decoding it as Latin-1 would give six characters instead of two.
        functions->registerFunction(QStringLiteral("plain"), [](const devserver::FunctionRequest&) {
            devserver::HttpReply reply;
            reply.headers.emplaceBack("Content-Type", "text/plain; charset=utf-8");
            reply.body = "안녕";
            return reply;
        });
        functions->registerFunction(QStringLiteral("teapot"), [](const devserver::FunctionRequest&) {
            return devserver::HttpReply::json(418, QJsonObject{{QStringLiteral("error"), QStringLiteral("short and stout")}});
        });
        // With no content type and no JSON, the client has to offer the raw text as the error
        // body.
        functions->registerFunction(QStringLiteral("crash"), [](const devserver::FunctionRequest&) {
            devserver::HttpReply reply;
            reply.status = 502;
            reply.body = "upstream died";
            return reply;
        });
    }

    void procedures()
    {
        // b is left out, so its default applies: 1 + 10 = 11.
        QCOMPARE(QCoro::waitFor(user->rpc(QStringLiteral("add_numbers"), {{QStringLiteral("a"), 1}})), QJsonValue(11));
        QCOMPARE(QCoro::waitFor(user->rpc(QStringLiteral("add_numbers"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}})), QJsonValue(3));
        // With get the arguments travel in the query string instead of a JSON body, so 5 has to
        // become an int again: 5 + 10 = 15.
        QCOMPARE(QCoro::waitFor(user->rpc(QStringLiteral("add_numbers"), {{QStringLiteral("a"), 5}}, {.get = true})), QJsonValue(15));
        QCOMPARE(QCoro::waitFor(user->rpc(QStringLiteral("sum_of"), {{QStringLiteral("xs"), QJsonArray{0.5, 1.5}}})), QJsonValue(2.0));
        QCOMPARE(QCoro::waitFor(user->rpc(QStringLiteral("sum_of"), {{QStringLiteral("xs"), QJsonArray{0.5, 1.5}}}, {.get = true})), QJsonValue(2.0));
        // A function that returns void is reported as JSON null, not as an empty array or text.
        QCOMPARE(QCoro::waitFor(user->rpc(QStringLiteral("touch"))), QJsonValue(QJsonValue::Null));

        // A set-returning function answers with an array of row objects. The insert is ordered by
        // position in p_codes, so index 1 is the second code.
        const QJsonValue cells = QCoro::waitFor(user->rpc(QStringLiteral("replace_cells"),
                                                          {{QStringLiteral("p_script"), 7}, {QStringLiteral("p_codes"), QJsonArray{QStringLiteral("print(1)"), QStringLiteral("x = 2")}}}));
        QCOMPARE(cells.toArray().size(), 2);
        QCOMPARE(cells[1][QStringLiteral("code")].toString(), QStringLiteral("x = 2"));
        QCOMPARE(cells[0][QStringLiteral("script")].toInt(), 7);

        // Counted and filtered, a set-returning function still runs once.
        harness->sql(QStringLiteral("truncate cells"));
        // The request is built by hand because the test needs the Content-Range header, which the
        // value returned by rpc() does not carry. cells was emptied first, or the two rows of
        // script 7 would raise the last count to 5.
        BackendRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/rest/v1/rpc/append_cells");
        // The filter works on the rows the function returns: of a, b and c it drops a, so two are
        // left.
        request.query = "select=code&code=neq.a";
        request.headers = {{"Content-Type", "application/json"}, {"Prefer", "count=exact"}};
        request.body = R"({"p_script":8,"p_codes":["a","b","c"]})";
        const HttpResponse response = QCoro::waitFor(service->send(request));
        QCOMPARE(response.status, 200);
        // Rows 0 to 1 of 2: the total counts the filtered rows, not the three inserted.
        QCOMPARE(response.header("Content-Range"), QByteArray("0-1/2"));
        // Three stored rows show one run; a second run made for the count would have left six.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from cells")).text(0, 0), QStringLiteral("3"));
    }

    // The claims of each caller reach SQL: auth.role(), auth.uid(), auth.email(), auth.jwt().
    void claimsReachSql()
    {
        const QJsonObject asUser = QCoro::waitFor(user->rpc(QStringLiteral("whoami"))).toObject();
        // Comparing whole objects also catches an extra or missing key. role and claims_role take
        // different routes, one through auth.role() and one through the raw claims.
        QCOMPARE(asUser, (QJsonObject{{QStringLiteral("role"), QStringLiteral("authenticated")}, {QStringLiteral("uid"), ann.id},
                                     {QStringLiteral("email"), ann.email}, {QStringLiteral("claims_role"), QStringLiteral("authenticated")}}));
        const QJsonObject asAnon = QCoro::waitFor(anon->rpc(QStringLiteral("whoami"))).toObject();
        QCOMPARE(asAnon.value(QStringLiteral("role")).toString(), QStringLiteral("anon"));
        // isNull() is false for an absent key, so uid must be present and null: an anonymous
        // caller has a role but no user id.
        QVERIFY(asAnon.value(QStringLiteral("uid")).isNull());
        QCOMPARE(QCoro::waitFor(service->rpc(QStringLiteral("whoami")))[QStringLiteral("role")].toString(), QStringLiteral("service_role"));
    }

    void procedureErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("get");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("raised") << QStringLiteral("fail_with") << QJsonObject{{QStringLiteral("msg"), QStringLiteral("boom")}} << false << 400 << QStringLiteral("P0001");
        QTest::newRow("unknown function") << QStringLiteral("no_such_fn") << QJsonObject{} << false << 404 << QStringLiteral("PGRST202");
        // A function is found by its name and argument names together, so a wrong or missing
        // argument is reported as an unknown function. In the next row b alone is not enough,
        // since a has no default.
        QTest::newRow("unknown argument") << QStringLiteral("add_numbers") << QJsonObject{{QStringLiteral("z"), 1}} << false << 404 << QStringLiteral("PGRST202");
        QTest::newRow("missing argument") << QStringLiteral("add_numbers") << QJsonObject{{QStringLiteral("b"), 1}} << false << 404 << QStringLiteral("PGRST202");
        // Here the names fit and the call goes ahead; it is the text x that cannot become an int.
        QTest::newRow("bad argument text") << QStringLiteral("add_numbers") << QJsonObject{{QStringLiteral("a"), QStringLiteral("x")}} << false << 400 << QStringLiteral("22P02");
        // A GET call runs in a read-only transaction, so PostgreSQL stops the insert inside the
        // function with 25006, and that becomes 405.
        QTest::newRow("write through GET") << QStringLiteral("write_something") << QJsonObject{} << true << 405 << QStringLiteral("25006");
    }

    void procedureErrors()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, args);
        QFETCH(bool, get);
        const auto r = settle(user->rpc(name, args, {.get = get}));
        QVERIFY(r.error);
        QTEST(r.status(), "status");
        QTEST(r.code(), "code");
    }

    void raisedErrorKeepsDetailAndHint()
    {
        // fail_with sets all three parts itself: msg becomes the message, and the fixed detail and
        // hint must arrive in their own fields.
        const auto r = settle(user->rpc(QStringLiteral("fail_with"), {{QStringLiteral("msg"), QStringLiteral("boom")}}));
        QCOMPARE(r.error->message(), QStringLiteral("boom"));
        QCOMPARE(r.error->details().toString(), QStringLiteral("the detail"));
        QCOMPARE(r.error->hint().toString(), QStringLiteral("the hint"));
    }

    void keyFunctions_data()
    {
        QTest::addColumn<QString>("name");
        // The caller is kept as a word, and keyFunctions() turns it into a client. body is the
        // full expected JSON, for errors as well as for successes.
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("configured key") << QStringLiteral("get-openai-key") << QStringLiteral("user") << 200 << QJsonObject{{QStringLiteral("apiKey"), QStringLiteral("sk-test-openai")}};
        QTest::newRow("service key reads it too") << QStringLiteral("get-openai-key") << QStringLiteral("service") << 200
                                                  << QJsonObject{{QStringLiteral("apiKey"), QStringLiteral("sk-test-openai")}};
        QTest::newRow("unconfigured key") << QStringLiteral("get-anthropic-key") << QStringLiteral("user") << 503 << QJsonObject{{QStringLiteral("error"), QStringLiteral("not configured")}};
        // A missing proxy is a normal answer with null fields, unlike a missing key, which gives
        // 503.
        QTest::newRow("unconfigured proxy") << QStringLiteral("get-iproyal-proxy") << QStringLiteral("user") << 200
                                            << QJsonObject{{QStringLiteral("proxyAuth"), QJsonValue::Null}, {QStringLiteral("proxyEndpoint"), QJsonValue::Null}};
        // The anon key names no user, so the call is refused even though the secret is configured.
        // code is a number here and a string in the next row.
        QTest::newRow("anon key alone") << QStringLiteral("get-openai-key") << QStringLiteral("anon") << 401 << QJsonObject{{QStringLiteral("code"), 401}, {QStringLiteral("message"), QStringLiteral("Invalid JWT")}};
        QTest::newRow("unknown function") << QStringLiteral("get-nothing") << QStringLiteral("user") << 404
                                          << QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")}, {QStringLiteral("message"), QStringLiteral("Requested function was not found")}};
    }

    void keyFunctions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caller);
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        // A word other than user or service selects the anon client, so a misspelt caller would
        // run as anon.
        BackendClient& client = caller == QLatin1String("user") ? *user : caller == QLatin1String("service") ? *service : *anon;
        const auto r = settle(client.functions().invoke(name));
        if (status == 200) {
            QVERIFY(r.ok());
            QVERIFY(r.value->isJson());
            QCOMPARE(r.value->json().toObject(), body);
        } else {
            QCOMPARE(r.status(), status);
            QCOMPARE(r.error->body().toObject(), body);
        }
    }

    void invokeBodiesAndMethods()
    {
        // The type of the body decides the content type: an object goes out as application/json,
        // and the string below as text/plain without quotes. The custom header is sent along with
        // it.
        const auto json = QCoro::waitFor(user->functions().invoke(QStringLiteral("echo"), QJsonObject{{QStringLiteral("a"), 1}}, {{"X-Custom", "yes"}}));
        QCOMPARE(json.status, 200);
        QCOMPARE(json.json()[QStringLiteral("contentType")].toString(), QStringLiteral("application/json"));
        QCOMPARE(QJsonDocument::fromJson(json.json()[QStringLiteral("body")].toString().toUtf8()).object(), (QJsonObject{{QStringLiteral("a"), 1}}));
        QCOMPARE(json.json()[QStringLiteral("custom")].toString(), QStringLiteral("yes"));
        QCOMPARE(json.json()[QStringLiteral("role")].toString(), QStringLiteral("authenticated"));

        const auto text = QCoro::waitFor(user->functions().invoke(QStringLiteral("echo"), QStringLiteral("hi there")));
        QCOMPARE(text.json()[QStringLiteral("contentType")].toString(), QStringLiteral("text/plain"));
        QCOMPARE(text.json()[QStringLiteral("body")].toString(), QStringLiteral("hi there"));

        // The method may be given in lower case; the server sees GET.
        const auto get = QCoro::waitFor(user->functions().invoke(QStringLiteral("echo"), {}, {}, "get"));
        QCOMPARE(get.json()[QStringLiteral("method")].toString(), QStringLiteral("GET"));

        const auto plain = QCoro::waitFor(user->functions().invoke(QStringLiteral("plain")));
        QVERIFY(!plain.isJson());
        QCOMPARE(plain.text(), QStringLiteral("안녕"));
    }

    void invokeErrors()
    {
        // The error field of the JSON body becomes the message, and the body itself stays readable
        // next to it.
        const auto teapot = settle(user->functions().invoke(QStringLiteral("teapot")));
        QCOMPARE(teapot.status(), 418);
        QCOMPARE(teapot.error->message(), QStringLiteral("short and stout"));
        QCOMPARE(teapot.error->body()[QStringLiteral("error")].toString(), QStringLiteral("short and stout"));

        // A body that is not JSON is still kept, as a plain string value.
        const auto crash = settle(user->functions().invoke(QStringLiteral("crash")));
        QCOMPARE(crash.status(), 502);
        QCOMPARE(crash.error->body().toString(), QStringLiteral("upstream died"));
    }

    // Uses accounts made for this test, since a successful call removes them. The refused calls
    // come first, while bob still exists to make them.
    void deleteUser()
    {
        const TestUser bob = harness->createUser(QStringLiteral("bob@example.com"));
        harness->sql(QStringLiteral("insert into keepsakes (user_id, note) values ($1::uuid, 'mine')"), {bob.id});
        auto bobClient = harness->userClient(bob);
        const auto functions = [&](const QJsonObject& body) { return settle(bobClient->functions().invoke(QStringLiteral("deleteUser"), body)); };

        QCOMPARE(functions({}).status(), 400);
        const auto other = functions({{QStringLiteral("userId"), ann.id}});
        QCOMPARE(other.status(), 403);
        QCOMPARE(other.error->body()[QStringLiteral("error")].toString(), QStringLiteral("can only delete own account"));
        // The status alone would not prove that ann is still there, so the table is asked as well.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from auth.users where id = $1::uuid"), {ann.id}).text(0, 0), QStringLiteral("1"));

        const auto own = functions({{QStringLiteral("userId"), bob.id}});
        QVERIFY(own.ok());
        QCOMPARE(own.value->json().toObject(), (QJsonObject{{QStringLiteral("success"), true}}));
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from auth.users where id = $1::uuid"), {bob.id}).text(0, 0), QStringLiteral("0"));
        // bob's note was the one row in keepsakes, so 0 means the on delete cascade took it along
        // with the account.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from keepsakes")).text(0, 0), QStringLiteral("0"));

        // The service role deletes any account.
        const TestUser cy = harness->createUser(QStringLiteral("cy@example.com"));
        QVERIFY(settle(service->functions().invoke(QStringLiteral("deleteUser"), QJsonObject{{QStringLiteral("userId"), cy.id}})).ok());
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from auth.users where id = $1::uuid"), {cy.id}).text(0, 0), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(RpcFunctionsTest)
#include "rpc_functions_test.moc"
