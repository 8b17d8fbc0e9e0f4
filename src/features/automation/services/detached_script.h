#pragma once

#include "platform/processes/child_process.h"

#include <QString>

namespace vantorel::automation {

class VirtualEnvironment;

// A cell's code written into a fresh temporary folder, ready to run on its
// own: the environment's Python with -u and the file, the environment's
// variables, the folder as working directory, output in chunks.
struct DetachedScript {
    QString folder;
    QString script;
    platform::ProcessSpec spec;
};

// Throws vantorel::Error when the folder or the file cannot be made (the
// folder is removed again then).
DetachedScript writeDetachedScript(const VirtualEnvironment& environment, const QString& code,
                                   const QString& folderPrefix);

} // namespace vantorel::automation
