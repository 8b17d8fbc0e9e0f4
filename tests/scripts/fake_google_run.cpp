// Google's OAuth and Calendar endpoints on loopback for a local run of the
// application (scripts/run with GOOGLE_AUTH_BASE_URL, GOOGLE_TOKEN_BASE_URL
// and GOOGLE_API_BASE_URL set to what it prints), with one event tomorrow
// at 10:00 in the calendar. Runs until it is ended.
//   fake_google_run <client id> <client secret>

#include "support/fakes/fake_google_calendar.h"
#include "support/fakes/fake_google_oauth.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fake_google_run <client id> <client secret>\n");
        return 2;
    }
    vantorel::testing::FakeGoogleOAuth oauth(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    vantorel::testing::FakeGoogleCalendar calendar(oauth);
    const QDateTime start(QDate::currentDate().addDays(1), QTime(10, 0));
    calendar.addTimedEvent(QStringLiteral("구글 일정"), start, start.addSecs(3600));
    std::printf("GOOGLE_AUTH_BASE_URL=%s\nGOOGLE_TOKEN_BASE_URL=%s/\nGOOGLE_API_BASE_URL=%s\n", qPrintable(oauth.baseUrl()),
                qPrintable(oauth.baseUrl()), qPrintable(calendar.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
