#pragma once

#include <QString>

// Who answers the users' questions: shown in the customer-support dialog.
namespace vantorel::settings::support {

inline const QString email = QStringLiteral("support@vantorel.app");
inline const QString representative = QStringLiteral("한지민");
inline const QString productName = QStringLiteral("Vantorel");
inline const QString productVersion = QStringLiteral("1.0");

} // namespace vantorel::settings::support
