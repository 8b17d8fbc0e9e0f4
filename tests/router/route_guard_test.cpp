// The route guard as a table: where each location leads for each sign-in
// state, pending link and stored last route, and which path it remembers.

#include "router/route_guard.h"

#include <QTest>

using namespace vantorel::router;

// Runs routeGuard over a table of cases and compares both parts of its decision, the redirect and
// the path to remember. The rows fall into three blocks by sign-in state, and within a block they
// vary the location, the pending link and the stored last route. Qt Test calls the check once for
// each row, so a row is a complete case and depends on no other.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
enum class SignIn { Loading, SignedOut, SignedIn };
// Typed as the optional itself, because Qt Test matches the type of each streamed value against
// its column; a bare std::nullopt would not fit.
const std::optional<QString> none;
std::optional<QString> some(const char* text) { return QString::fromUtf8(text); }
const QString resetLink = QStringLiteral("https://release.example/reset-password?code=abc");
} // namespace
// Stands at global scope because the macro specialises a Qt template, which cannot be done from
// inside the unnamed namespace.
Q_DECLARE_METATYPE(SignIn)

class RouteGuardTest : public QObject {
    Q_OBJECT
private slots:
    void decides_data()
    {
        QTest::addColumn<SignIn>("signIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<std::optional<QString>>("pendingLink");
        QTest::addColumn<std::optional<QString>>("lastRoute");
        QTest::addColumn<std::optional<QString>>("redirect");
        QTest::addColumn<std::optional<QString>>("remembered");

        // While the sign-in state is unknown nothing is redirected, not even a reset link.
        QTest::newRow("loading: protected") << SignIn::Loading << "/settings" << none << none << none << none;
        QTest::newRow("loading: reset link") << SignIn::Loading << "/notes" << std::optional(resetLink) << none << none << none;
        QTest::newRow("loading: unknown") << SignIn::Loading << "/nowhere" << none << none << none << none;

        QTest::newRow("out: protected") << SignIn::SignedOut << "/settings" << none << none << some("/login") << none;
        // The stored /notes plays no part while signed out: the answer is /login, as it is without
        // a stored route.
        QTest::newRow("out: unknown") << SignIn::SignedOut << "/" << none << some("/notes") << some("/login") << none;
        QTest::newRow("out: login") << SignIn::SignedOut << "/login" << none << none << none << none;
        QTest::newRow("out: signup") << SignIn::SignedOut << "/signup" << none << none << none << none;
        QTest::newRow("out: reset page") << SignIn::SignedOut << "/reset-password" << none << none << none << none;
        // /login alone would stay put, as in the row above; the reset link is what moves the user
        // on.
        QTest::newRow("out: reset link") << SignIn::SignedOut << "/login" << std::optional(resetLink) << none
                                         << some("/reset-password") << none;
        QTest::newRow("out: other link") << SignIn::SignedOut << "/signup"
                                         << some("https://release.example/email-confirmed") << none << none << none;

        QTest::newRow("in: login → last") << SignIn::SignedIn << "/login" << none << some("/calendar") << some("/calendar") << none;
        QTest::newRow("in: login, none stored") << SignIn::SignedIn << "/login" << none << none << some("/notes") << none;
        // A stored /login would lead back to the page being left, so the fallback /notes is used
        // instead.
        QTest::newRow("in: login, stored login") << SignIn::SignedIn << "/login" << none << some("/login") << some("/notes") << none;
        QTest::newRow("in: login, stored root") << SignIn::SignedIn << "/login" << none << some("/") << some("/notes") << none;
        QTest::newRow("in: signup → last") << SignIn::SignedIn << "/signup" << none << some("/board") << some("/board") << none;
        QTest::newRow("in: unknown → last") << SignIn::SignedIn << "/nowhere" << none << some("/settings") << some("/settings") << none;
        QTest::newRow("in: root → notes") << SignIn::SignedIn << "/" << none << none << some("/notes") << none;
        // Here the link is not a reset link, yet its presence is enough to keep the reset page
        // open.
        QTest::newRow("in: reset page with link") << SignIn::SignedIn << "/reset-password"
                                                  << some("https://release.example/email-confirmed") << none << none << none;
        QTest::newRow("in: reset page without link") << SignIn::SignedIn << "/reset-password" << none << some("/command")
                                                     << some("/command") << none;
        // Without the link /notes would stay and be remembered; the forced redirect leaves nothing
        // to remember.
        QTest::newRow("in: reset link forces") << SignIn::SignedIn << "/notes" << std::optional(resetLink) << none
                                               << some("/reset-password") << none;
        // Once on the reset page the same link redirects no further, which keeps the guard from
        // looping.
        QTest::newRow("in: reset link stays") << SignIn::SignedIn << "/reset-password" << std::optional(resetLink) << none
                                              << none << none;
        QTest::newRow("in: confirmed link, protected") << SignIn::SignedIn << "/board"
                                                       << some("https://release.example/email-confirmed") << none << none
                                                       << some("/board");
        // The current page is remembered, not the stored one: /automation comes back although
        // /notes was the last route.
        QTest::newRow("in: protected remembered") << SignIn::SignedIn << "/automation" << none << some("/notes") << none
                                                  << some("/automation");
        QTest::newRow("in: query left out") << SignIn::SignedIn << "/notes?noteId=42" << none << none << none << some("/notes");
    }
    void decides()
    {
        QFETCH(SignIn, signIn);
        QFETCH(QString, location);
        QFETCH(std::optional<QString>, pendingLink);
        QFETCH(std::optional<QString>, lastRoute);
        QFETCH(std::optional<QString>, redirect);
        QFETCH(std::optional<QString>, remembered);

        // The three states become two flags: Loading gives signInUnknown true and signedIn false,
        // and SignedOut gives false for both.
        const GuardDecision decision = routeGuard({.location = location,
                                                   .signInUnknown = signIn == SignIn::Loading,
                                                   .signedIn = signIn == SignIn::SignedIn,
                                                   .pendingLink = pendingLink,
                                                   .lastRoute = lastRoute});
        // An empty optional differs from an empty string, so "no redirect" cannot be confused with
        // a redirect to an empty path.
        QCOMPARE(decision.redirect, redirect);
        QCOMPARE(decision.rememberPath, remembered);
    }
};

QTEST_GUILESS_MAIN(RouteGuardTest)
#include "route_guard_test.moc"
