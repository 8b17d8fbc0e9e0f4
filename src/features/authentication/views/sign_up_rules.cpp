/*
 * Checks sign-up input and words its failures: errorText() joins message and code, and
 * signUpErrorMessage() searches that text for known phrases.
 */
#include "features/authentication/views/sign_up_rules.h"

#include "core/error.h"

#include <QRegularExpression>

namespace vantorel::authentication::signup {

bool isValidEmail(const QString& address)
{
    // Inside the first bracket "+-/" is a range: it admits "+", ",", "-", "." and "/".
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9]+\\.[a-zA-Z]+"));
    return pattern.match(address).hasMatch();
}

bool isValidPassword(const QString& password)
{
    return password.size() > 8;
}

// The message "Taken" with the code "x1" gives "Taken (x1)"; without a code the message stands
// alone.
QString errorText(const Error& error)
{
    if (error.code().isEmpty())
        return error.message();
    return error.message() + QStringLiteral(" (") + error.code() + QStringLiteral(")");
}

QString signUpErrorMessage(const QString& errorText)
{
    // The search is case-sensitive and the first match wins, so this phrase takes precedence over
    // "network".
    if (errorText.contains(QStringLiteral("user_already_exists")) ||
        errorText.contains(QStringLiteral("User already registered")))
        return QStringLiteral("이미 등록된 이메일입니다.");
    if (errorText.contains(QStringLiteral("network")))
        return QStringLiteral("네트워크 연결을 확인해주세요.");
    return QStringLiteral("회원가입 중 오류가 발생했습니다.\n잠시 후 다시 시도해주세요.");
}

} // namespace vantorel::authentication::signup
