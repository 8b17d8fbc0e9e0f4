#pragma once

#include "support/fakes/fake_service.h"

// Web pages on 127.0.0.1 for the page reader: bodies with their content type
// and status, and redirects. The first route added for a path wins.
namespace vantorel::testing {

class FakePageServer : public FakeService {
public:
    explicit FakePageServer(QObject* parent = nullptr) : FakeService(parent) {}

    void page(const QString& path, const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8",
              int status = 200);
    void redirect(const QString& path, const QString& to);
};

} // namespace vantorel::testing
