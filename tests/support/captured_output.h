/*
 * Redirects descriptors 1 and 2 into a temporary file, so output that bypasses the C streams is
 * caught too; finish() ends the capture and returns the text.
 */
#pragma once

#include <QString>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace vantorel::testing {

// Everything written to stdout and stderr while it lives.
class CapturedOutput {
public:
    CapturedOutput()
    {
        file_.open();
        // Text buffered earlier must reach the real output before the switch.
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = dup(1);
        err_ = dup(2);
        dup2(file_.handle(), 1);
        dup2(file_.handle(), 2);
    }
    ~CapturedOutput() { restore(); }
    QString finish()
    {
        restore();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

private:
    void restore()
    {
        // finish() and the destructor both come here; -1 marks the descriptors as already
        // restored.
        if (out_ < 0)
            return;
        // Flushed while the descriptors still point at the file, or the last buffered text would
        // miss the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(out_, 1);
        dup2(err_, 2);
        close(out_);
        close(err_);
        out_ = err_ = -1;
    }
    QTemporaryFile file_;
    int out_ = -1;
    int err_ = -1;
};

} // namespace vantorel::testing
