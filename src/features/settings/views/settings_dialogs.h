#pragma once

#include <QString>

class QWidget;

namespace vantorel::common {
class AppDialog;
}

namespace vantorel::settings {

// The customer-support dialog: the product, its representative, the support
// address with "이메일 복사" (to the clipboard) and "확인". Opened, not awaited.
common::AppDialog* showCustomerSupportDialog(QWidget* parent);

// The licences of the bundled components, headed with the product's name and
// version: a list of the components (from the assets' licences folder, and Qt
// itself) and the text of the one selected. Opened, not awaited.
common::AppDialog* showLicenseDialog(QWidget* parent);

// The text shown for Qt itself: its version, build and licence terms.
QString aboutQtText();

} // namespace vantorel::settings
