#pragma once

#include <QString>

namespace vantorel {
class Error;
}

// The checks and messages of the sign-up pages.
namespace vantorel::authentication::signup {

// The address check: a match of the pattern at the start of the address,
// case-sensitive; whatever follows the matched part is not examined.
bool isValidEmail(const QString& address);

// More than 8 UTF-16 code units; nothing else.
bool isValidPassword(const QString& password);

// The text of a failure as the messages below search it: the message and
// the backend's code.
QString errorText(const Error& error);

// The message the password page shows for a failed registration.
QString signUpErrorMessage(const QString& errorText);

} // namespace vantorel::authentication::signup
