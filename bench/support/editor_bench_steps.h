#pragma once

// What the editor benchmarks share (header only): their notes, a typed
// character, the caret's place, the layout finished, and the note's size
// in the report.

#include "bench_note.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace vantorel::bench {

// The note typed into (200 KB of stored text) and the note opened (1 MB).
inline const Delta& keystrokeNote()
{
    static const Delta d = benchNoteOfSize(200 * 1024, 7);
    return d;
}

inline const Delta& openedNote()
{
    static const Delta d = benchNoteOfSize(1024 * 1024, 11);
    return d;
}

// A key press and its release, as a Korean input method's finished syllable.
inline void typeInto(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("가"));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QStringLiteral("가"));
    QCoreApplication::sendEvent(target, &release);
}

// The middle line of a document, two characters in.
inline int middleOf(const QTextDocument* document)
{
    return document->findBlockByNumber(document->blockCount() / 2).position() + 2;
}

// The whole document laid out, as it is once the layout that goes on after
// the first paint has ended: keystrokes are timed on a note opened a while ago.
inline void finishLayout(QTextDocument* document)
{
    document->documentLayout()->blockBoundingRect(document->lastBlock());
}

inline void setNoteCounters(benchmark::State& state, const Delta& content)
{
    state.counters["note_kb"] = double(content.toJsonText().size()) / 1024;
    state.counters["lines"] = double(content.lines().size());
}

// The world of a benchmark binary (World::setUp() -> bool), made on first
// use and kept to the end; a failed set-up ends the run.
template <typename World>
World& worldOnce()
{
    static World* w = [] {
        auto* made = new World;
        if (!made->setUp())
            qFatal("the benchmark's world could not be set up");
        return made;
    }();
    return *w;
}

} // namespace vantorel::bench
