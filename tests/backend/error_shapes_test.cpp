/*
 * Feeds canned HTTP statuses and bodies through BackendError::fromResponse and compares the
 * status, code and message that come out. shapes_data() fills the table from which QTest calls
 * shapes() once per row, so a new failure shape needs a row and no new code. No server takes part.
 */
#include "backend/backend_error.h"
#include "backend/http_response.h"

#include <QTest>

using namespace vantorel::backend;

// Each service answers failures in its own shape; the error keeps the code a caller can act on.
class BackendErrorTest : public QObject {
    Q_OBJECT
private slots:
    void shapes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("rest") << 409 << QByteArray("{\"code\":\"23505\",\"message\":\"duplicate key\",\"details\":null,\"hint\":null}")
                              << "23505" << "duplicate key";
        QTest::newRow("auth, current shape") << 422 << QByteArray("{\"code\":\"weak_password\",\"message\":\"too short\"}")
                                             << "weak_password" << "too short";
        // This body has both a numeric code and an error_code; the string has to win over 400, and
        // the text comes from msg.
        QTest::newRow("auth, older shape") << 400
                                           << QByteArray("{\"code\":400,\"error_code\":\"invalid_credentials\",\"msg\":\"Invalid login credentials\"}")
                                           << "invalid_credentials" << "Invalid login credentials";
        QTest::newRow("auth, oauth shape") << 400 << QByteArray("{\"error\":\"invalid_grant\",\"error_description\":\"bad\"}")
                                           << "invalid_grant" << "bad";
        // With a number as the only code, the expected code is that number as text.
        QTest::newRow("functions") << 401 << QByteArray("{\"code\":401,\"message\":\"Invalid JWT\"}") << "401" << "Invalid JWT";
        // A body that is not JSON becomes the message, and the status stands in for the code.
        QTest::newRow("not json") << 502 << QByteArray("Bad Gateway") << "502" << "Bad Gateway";
        // Without a body the message is built from the status too.
        QTest::newRow("empty") << 500 << QByteArray() << "500" << "HTTP 500";
    }
    void shapes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        HttpResponse response;
        response.status = status;
        response.body = body;
        const BackendError error = BackendError::fromResponse(response);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }
};

QTEST_GUILESS_MAIN(BackendErrorTest)
#include "error_shapes_test.moc"
