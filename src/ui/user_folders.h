#pragma once

// The lookup of the user's own folders: names the application for the
// platform (QStandardPaths, QSettings) and finds where its per-user
// configuration lives. Throws when the platform has no such folder.
void registerUserFolders();
