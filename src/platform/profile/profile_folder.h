#pragma once

#include <QString>
#include <optional>

namespace vantorel::platform {

// The folder that holds the application's own files when one is given: the
// environment variable VANTOREL_PROFILE_DIR, which scripts/run sets to a
// folder inside the local run's data folder, so that deleting that folder
// forgets the preferences (and the temporary saves in them) and the saved
// sign-in too. Then the preferences file and the file store of secrets live
// there, and secrets never go to the user's keyring. Without it (a normal
// installation) each keeps its standard place.
std::optional<QString> profileFolder();

// `name` inside the profile folder, or `standardPath` without one.
QString profilePath(const QString& name, const QString& standardPath);

} // namespace vantorel::platform
