#pragma once
// The program's one persistent browser profile, shared by every embedded
// browser: cookies, cache and storage live under the per-user data folder.
class QString;
class QWebEngineProfile;

QWebEngineProfile* SharedBrowserProfile();
// Deletes the profile; every page using it must be gone already.
void ReleaseBrowserProfile();

// The folder of the profile's disk cache, whether or not the profile exists yet.
QString BrowserCacheFolder();

// The folder that holds the profile's storage and cache, used when the profile
// is first created (default: the per-user data folder). Tests keep one folder
// for the whole process, since the profile outlives each test's own home.
void SetBrowserProfileFolder(const QString& folder);
