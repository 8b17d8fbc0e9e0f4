// The profile record: reading rows (nulls, wrong kinds), writing all columns,
// and copies that never clear a field.

#include "core/error.h"
#include "features/users/models/user_profile_model.h"

#include <QJsonObject>
#include <QTest>

using namespace vantorel;
using users::UserProfileModel;

// The rows are built in memory and go straight through fromJson, toJson and copyWith, so no server
// is needed. QtTest runs refusesWrongKinds once per row of its _data slot. The round trip in
// writesAllColumns depends on the model's operator==, so a field left out of that comparison would
// go unnoticed there.
class UserProfileModelTest : public QObject {
    Q_OBJECT

private slots:
    void readsNullsAsDefaults()
    {
        // QJsonValue() is a JSON null: the key is there, the value is not. has_message_lock is
        // left out altogether, so a missing column has to give the same default as a null one.
        const QJsonObject row{{QStringLiteral("id"), QStringLiteral("u1")},
                              {QStringLiteral("email"), QJsonValue()},
                              {QStringLiteral("user_name"), QJsonValue()},
                              {QStringLiteral("has_avatar"), QJsonValue()},
                              {QStringLiteral("is_online"), QJsonValue()},
                              {QStringLiteral("avatar_url"), QJsonValue()},
                              {QStringLiteral("message_lock_number"), QStringLiteral("0123")}};
        const UserProfileModel p = UserProfileModel::fromJson(row);
        QCOMPARE(p.id, QStringLiteral("u1"));
        QCOMPARE(p.email, QString());
        QCOMPARE(p.userName, QString());
        QVERIFY(!p.hasAvatar && !p.isOnline && !p.hasMessageLock);
        QVERIFY(!p.avatarUrl && !p.googleRefreshToken);
        // The lock code is text: its leading zero stays.
        QCOMPARE(p.messageLockNumber->reveal(), QStringLiteral("0123"));
    }

    void refusesWrongKinds_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("flag as text") << "has_avatar" << QJsonValue(QStringLiteral("true"));
        QTest::newRow("name as number") << "user_name" << QJsonValue(7);
        // A number cannot hold a leading zero: 0123 would arrive as 123 and no longer match the
        // code, so it is refused rather than converted to text.
        QTest::newRow("lock code as number") << "message_lock_number" << QJsonValue(123);
        QTest::newRow("token as bool") << "google_calendar_refresh_token" << QJsonValue(true);
    }
    void refusesWrongKinds()
    {
        QFETCH(QString, column);
        QFETCH(QJsonValue, value);
        // The id is valid, so the exception can only come from the column under test.
        const QJsonObject row{{QStringLiteral("id"), QStringLiteral("u1")}, {column, value}};
        QVERIFY_THROWS_EXCEPTION(Error, UserProfileModel::fromJson(row));
    }

    // Every column comes back as it went out, absent ones as null.
    void writesAllColumns()
    {
        // Only some fields are set; the others go out as null and must still compare equal after
        // being read back.
        UserProfileModel p;
        p.id = QStringLiteral("u1");
        p.email = QStringLiteral("a@example.com");
        p.userName = QStringLiteral("아름");
        p.hasMessageLock = true;
        p.messageLockNumber = Secret(QStringLiteral("007"));
        p.openaiApiKey = Secret(QStringLiteral("sk-1"));
        p.buyMeACoffeeName = QStringLiteral("ann_cafe");
        const QJsonObject json = p.toJson();
        // The three sizes move together. A column added to toJson but to neither list, or to a
        // list alone, breaks a count or the lookup below.
        QCOMPARE(json.size(), 24);
        QCOMPARE(UserProfileModel::publicColumns().size() + UserProfileModel::secretColumns().size(), 24);
        for (const QString& column : UserProfileModel::publicColumns() + UserProfileModel::secretColumns())
            QVERIFY2(json.contains(column), qPrintable(column));
        QVERIFY(json.value(QStringLiteral("real_name")).isNull());
        QCOMPARE(UserProfileModel::fromJson(json), p);
    }

    void copyKeepsWhatIsNotGiven()
    {
        UserProfileModel p;
        p.googleRefreshToken = Secret(QStringLiteral("rt-1"));
        p.buyMeACoffeeName = QStringLiteral("ann_cafe");
        // std::nullopt here means "not given", so the token stays; copyWith cannot be used to
        // clear it. Designated initializers must follow the declaration order of the fields.
        const UserProfileModel copy = p.copyWith({.isOnline = true, .googleRefreshToken = std::nullopt});
        QVERIFY(copy.isOnline);
        QCOMPARE(copy.googleRefreshToken, p.googleRefreshToken);
        QCOMPARE(copy.buyMeACoffeeName, p.buyMeACoffeeName);
        // The second copy gets no values at all and must keep the true set by the first, not fall
        // back to false.
        QCOMPARE(p.copyWith({.hasBuyMeACoffee = true}).copyWith({}).hasBuyMeACoffee, true);
    }
};

QTEST_GUILESS_MAIN(UserProfileModelTest)
#include "user_profile_model_test.moc"
