#pragma once
// The program's one persistent browser profile, shared by every embedded
// browser: cookies, cache and storage live under the per-user data folder.
class QWebEngineProfile;

QWebEngineProfile* SharedBrowserProfile();
// Deletes the profile; every page using it must be gone already.
void ReleaseBrowserProfile();
