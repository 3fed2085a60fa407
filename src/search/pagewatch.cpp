#include "search/pagewatch.h"

namespace {

// The watch lives on the script world's own window object: the page's
// scripts have another one and never see it, and a new document starts
// without it. One resize listener serves every watch of the document.
const char* const kWatchScript = R"JS(
(function (token) {
  'use strict';
  var previous = window.__quillmereReadWatch;
  try { if (previous && previous.observer) previous.observer.disconnect(); } catch (e) {}
  var watch = { token: token, url: '', changed: false, observer: null };
  try { watch.url = String(document.URL || ''); } catch (e) { watch.changed = true; }
  try {
    watch.observer = new MutationObserver(function () {
      watch.changed = true;
      watch.observer.disconnect();
    });
    watch.observer.observe(document,
        { subtree: true, childList: true, attributes: true, characterData: true });
  } catch (e) { watch.changed = true; }
  if (!window.__quillmereResizeWatched) {
    try {
      window.addEventListener('resize', function () {
        var current = window.__quillmereReadWatch;
        if (current) current.changed = true;
      });
      window.__quillmereResizeWatched = true;
    } catch (e) { watch.changed = true; }
  }
  window.__quillmereReadWatch = watch;
})('%1');
)JS";

// Changes not yet handed to the observer's callback are taken here, so a
// change made just before this script runs counts too.
const char* const kUnchangedScript = R"JS(
(function () {
  'use strict';
  try {
    var watch = window.__quillmereReadWatch;
    if (!watch || !watch.observer || watch.changed) return '';
    if (watch.observer.takeRecords().length > 0) {
      watch.changed = true;
      watch.observer.disconnect();
      return '';
    }
    if (String(document.URL || '') !== watch.url) return '';
    return String(watch.token);
  } catch (e) {
    return '';
  }
})();
)JS";

}  // namespace

QString WatchPageScript(const QString& token) {
    // Only letters and digits go into the script's text.
    QString safe;
    for (const QChar c : token)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            safe += c;
    return QString::fromUtf8(kWatchScript).arg(safe);
}

const QString& PageUnchangedScript() {
    static const QString script = QString::fromUtf8(kUnchangedScript);
    return script;
}
