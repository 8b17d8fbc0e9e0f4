/*
 * Runs a Node script as a child process and turns its standard output into a map from name to
 * number. Both failure paths return the map while it is still empty, so a caller sees a missing
 * baseline as names that are not found.
 */
#include "node_baseline.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace vantorel::bench {

QHash<QString, double> nodeBaseline(const QString& script, const QStringList& args)
{
    QHash<QString, double> times;
    const QDir dir = QFileInfo(script).dir();
    if (dir.exists(QStringLiteral("package.json")) && !dir.exists(QStringLiteral("node_modules"))) {
        std::fprintf(stderr, "baseline: no node_modules beside %s (npm ci there first); running without it\n",
                     qPrintable(script));
        return times;
    }
    QProcess node;
    node.start(QStringLiteral("node"), QStringList{script} + args);
    // The wait comes first because the exit status and code mean something only once the process
    // has ended. The limit is five minutes, and a program that could not be started also lands
    // here.
    if (!node.waitForFinished(300000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        std::fprintf(stderr, "baseline: node %s failed: %s\n", qPrintable(script),
                     qPrintable(QString::fromLocal8Bit(node.readAllStandardError()) + node.errorString()));
        return times;
    }
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        // Runs of spaces collapse first, so "parse   12.5 ms" stores 12.5 under "parse". A blank
        // line, a single word or a second word that is no number leaves ok false and is skipped; a
        // repeated name keeps its last value.
        const QList<QByteArray> words = line.simplified().split(' ');
        bool ok = false;
        const double value = words.size() >= 2 ? words[1].toDouble(&ok) : 0;
        if (ok)
            times.insert(QString::fromUtf8(words.first()), value);
    }
    return times;
}

} // namespace vantorel::bench
