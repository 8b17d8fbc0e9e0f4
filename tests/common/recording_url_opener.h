#pragma once

#include "core/error.h"
#include "platform/url_launcher/url_opener.h"

#include <QList>
#include <QUrl>

// Stands in for the system while installed: records the addresses it is given
// and answers as told, so no test opens a browser.
class RecordingUrlOpener : public vantorel::platform::UrlOpener {
public:
    enum class Answer { Opened, Refused, Fails };

    RecordingUrlOpener() { vantorel::platform::setSystemUrlOpener(this); }
    ~RecordingUrlOpener() override { vantorel::platform::setSystemUrlOpener(nullptr); }

    bool open(const QUrl& url) override
    {
        opened.append(url);
        if (answer == Answer::Fails)
            throw vantorel::Error(QStringLiteral("no handler"));
        return answer == Answer::Opened;
    }

    Answer answer = Answer::Opened;
    QList<QUrl> opened;
};
