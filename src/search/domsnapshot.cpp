#include "search/domsnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs in the browser's isolated script world, so a page that replaces
// JSON.stringify or the array methods cannot change what we read; DOM reads
// that fail count as empty and the walk goes on.
const char* const kSnapshotScript = R"JS(
(function () {
  'use strict';
  function attr(el, name) {
    try { var v = el.getAttribute(name); return v === null ? '' : String(v); } catch (e) { return ''; }
  }
  function text(el) {
    try { var t = el.innerText; return typeof t === 'string' ? t : ''; } catch (e) { return ''; }
  }
  function link(a) {
    var href = '';
    try { if (a.hasAttribute('href')) href = String(a.href || ''); } catch (e) {}
    return { t: text(a), h: href, ti: attr(a, 'title'), c: attr(a, 'class') };
  }
  var out = { ok: true, url: '', rl: false, divs: [], next: [], e: [] };
  try { out.url = String(document.URL || ''); } catch (e) {}
  var list = null;
  try { list = document.getElementById('searchResultsList'); } catch (e) {}
  out.rl = !!list;
  var divs = [];
  try { divs = document.getElementsByTagName('DIV'); } catch (e) {}
  for (var i = 0; i < divs.length; ++i) {
    try {
      var d = divs[i];
      var c = attr(d, 'class');
      var lc = c.toLowerCase();
      var citation = lc.indexOf('citation') >= 0;
      var pages = lc.indexOf('pagination') >= 0;
      var access = lc.indexOf('access') >= 0;
      if (!citation && !pages && !access) continue;
      var item = { i: i, c: c, r: false };
      try { item.r = !!(list && list !== d && list.contains(d)); } catch (e) {}
      if (lc.trim() === 'access') {
        try { item.h = String(d.innerHTML); } catch (e) { item.h = ''; }
      }
      if (citation) {
        item.a = [];
        var as = d.getElementsByTagName('A');
        for (var j = 0; j < as.length; ++j) item.a.push(link(as[j]));
      }
      if (pages) {
        item.li = [];
        var lis = d.getElementsByTagName('LI');
        for (var k = 0; k < lis.length; ++k) {
          var entry = { c: attr(lis[k], 'class') };
          var first = lis[k].getElementsByTagName('A');
          if (first.length > 0) entry.a = link(first[0]);
          item.li.push(entry);
        }
      }
      out.divs.push(item);
    } catch (e) {}
  }
  var anchors = [];
  try { anchors = document.getElementsByTagName('A'); } catch (e) {}
  for (var m = 0; m < anchors.length; ++m) {
    try {
      var a = anchors[m];
      var rel = attr(a, 'rel');
      var label = attr(a, 'aria-label');
      if ((attr(a, 'title') + ' ' + attr(a, 'class') + ' ' + rel + ' ' + label).toLowerCase().indexOf('next') < 0)
        continue;
      var next = link(a);
      next.r = rel;
      next.al = label;
      next.i = m;
      out.next.push(next);
    } catch (e) {}
  }
  // Today's result entries: "issue-item" blocks (a journal's table of
  // contents) and "item__body" blocks (the search page, each in a list entry
  // of class "search__item"), in page order, with what tells their title link
  // and their authors (headings, title, body and author-list wrappers between
  // entry and link), their access marks, dates and inputs. A body entry is
  // read together with the list entry that holds it, when that holds no
  // other entry: its marks and inputs may stand beside the body.
  var entries = [];
  try { entries = document.querySelectorAll('.issue-item, .item__body'); } catch (e) {}
  var order = new Map();
  for (var n = 0; n < entries.length; ++n) order.set(entries[n], n);
  function extentOf(el) {
    try {
      if (!el.classList.contains('item__body')) return el;
      var holder = el.closest('.search__item');
      if (!holder || holder === el) return el;
      return holder.querySelectorAll('.issue-item, .item__body').length === 1 ? holder : el;
    } catch (e) { return el; }
  }
  function clip(t, most) { return t.length > most ? t.slice(0, most) : t; }
  for (var n = 0; n < entries.length; ++n) {
    try {
      var el = entries[n];
      var scope = extentOf(el);
      var entry = { c: attr(el, 'class'), o: -1, a: [], m: [], d: [], ip: [] };
      for (var up = el.parentElement; up; up = up.parentElement) {
        if (order.has(up)) { entry.o = order.get(up); break; }
      }
      var links = scope.getElementsByTagName('A');
      for (var j = 0; j < links.length; ++j) {
        var l = link(links[j]);
        var around = [];
        for (var p = links[j].parentElement; p && p !== scope; p = p.parentElement) {
          var pc = attr(p, 'class');
          var tag = String(p.tagName || '');
          if (/^H[1-6]$/i.test(tag) || /item__body|issue-item__title|hlFld-Title|meta__authors/i.test(pc))
            around.push({ g: tag, c: pc });
        }
        if (around.length) l.an = around.reverse();
        entry.a.push(l);
      }
      // Marks, dates and inputs in one walk of the entry.
      var parts = scope.querySelectorAll('[class*="access" i], [class*="epubdate" i], input');
      for (var k = 0; k < parts.length; ++k) {
        var part = parts[k];
        var pc = attr(part, 'class').toLowerCase();
        if (pc.indexOf('access') >= 0) entry.m.push({ c: attr(part, 'class'), t: clip(text(part).trim(), 100) });
        if (pc.indexOf('epubdate') >= 0) {
          entry.d.push({ g: String(part.tagName || ''), c: attr(part, 'class'), t: clip(text(part).trim(), 200) });
        }
        if (String(part.tagName || '').toUpperCase() === 'INPUT') {
          entry.ip.push({ ty: attr(part, 'type'), n: attr(part, 'name'), v: clip(attr(part, 'value'), 200) });
        }
      }
      out.e.push(entry);
    } catch (e) {}
  }
  return JSON.stringify(out);
})();
)JS";

const char* const kClickScript = R"JS(
(function () {
  try {
    var d = document.getElementsByTagName('DIV')[%1];
    if (!d) return false;
    var li = d.getElementsByTagName('LI')[%2];
    if (!li) return false;
    var a = li.getElementsByTagName('A')[0];
    if (!a) return false;
    var href = a.hasAttribute('href') ? String(a.href || '') : '';
    if (href !== %3) return false;
    a.click();
    return true;
  } catch (e) {
    return false;
  }
})();
)JS";

const char* const kClickAnchorScript = R"JS(
(function () {
  try {
    var a = document.getElementsByTagName('A')[%1];
    if (!a) return false;
    var href = a.hasAttribute('href') ? String(a.href || '') : '';
    if (href !== %2) return false;
    a.click();
    return true;
  } catch (e) {
    return false;
  }
})();
)JS";

DomLink LinkFromJson(const QJsonObject& object) {
    DomLink link;
    link.text = object.value(QLatin1String("t")).toString();
    link.href = object.value(QLatin1String("h")).toString();
    link.title = object.value(QLatin1String("ti")).toString();
    link.className = object.value(QLatin1String("c")).toString();
    link.rel = object.value(QLatin1String("r")).toString();
    link.ariaLabel = object.value(QLatin1String("al")).toString();
    link.anchorIndex = object.value(QLatin1String("i")).toInt(-1);
    const QJsonArray around = object.value(QLatin1String("an")).toArray();
    for (const QJsonValue& value : around) {
        const QJsonObject ancestor = value.toObject();
        link.ancestors.append(
            {ancestor.value(QLatin1String("g")).toString(), ancestor.value(QLatin1String("c")).toString()});
    }
    return link;
}

DomText TextFromJson(const QJsonObject& object) {
    return {object.value(QLatin1String("g")).toString(), object.value(QLatin1String("c")).toString(),
            object.value(QLatin1String("t")).toString()};
}

DomInput InputFromJson(const QJsonObject& object) {
    return {object.value(QLatin1String("ty")).toString(), object.value(QLatin1String("n")).toString(),
            object.value(QLatin1String("v")).toString()};
}

DomEntry EntryFromJson(const QJsonObject& object) {
    DomEntry entry;
    entry.className = object.value(QLatin1String("c")).toString();
    entry.outerEntry = object.value(QLatin1String("o")).toInt(-1);
    const QJsonArray links = object.value(QLatin1String("a")).toArray();
    entry.links.reserve(links.size());
    for (const QJsonValue& link : links) entry.links.append(LinkFromJson(link.toObject()));
    const QJsonArray marks = object.value(QLatin1String("m")).toArray();
    for (const QJsonValue& value : marks) {
        const QJsonObject mark = value.toObject();
        entry.marks.append(
            {mark.value(QLatin1String("c")).toString(), mark.value(QLatin1String("t")).toString()});
    }
    const QJsonArray dates = object.value(QLatin1String("d")).toArray();
    for (const QJsonValue& value : dates) entry.dates.append(TextFromJson(value.toObject()));
    const QJsonArray inputs = object.value(QLatin1String("ip")).toArray();
    for (const QJsonValue& value : inputs) entry.inputs.append(InputFromJson(value.toObject()));
    return entry;
}

// A JSON string literal, which is also a valid JavaScript one.
QString JsStringLiteral(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

const QString& SnapshotScript() {
    static const QString script = QString::fromUtf8(kSnapshotScript);
    return script;
}

PageSnapshot SnapshotFromJson(const QByteArray& json) {
    PageSnapshot snapshot;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return snapshot;
    const QJsonObject root = document.object();
    if (!root.value(QLatin1String("ok")).toBool()) return snapshot;
    snapshot.hasDocument = true;
    snapshot.url = root.value(QLatin1String("url")).toString();
    snapshot.hasResultList = root.value(QLatin1String("rl")).toBool();
    const QJsonArray divs = root.value(QLatin1String("divs")).toArray();
    snapshot.divs.reserve(divs.size());
    for (const QJsonValue& value : divs) {
        const QJsonObject object = value.toObject();
        DomDiv div;
        div.index = object.value(QLatin1String("i")).toInt(-1);
        div.className = object.value(QLatin1String("c")).toString();
        div.inResultList = object.value(QLatin1String("r")).toBool();
        div.innerHtml = object.value(QLatin1String("h")).toString();
        const QJsonArray links = object.value(QLatin1String("a")).toArray();
        div.links.reserve(links.size());
        for (const QJsonValue& link : links) div.links.append(LinkFromJson(link.toObject()));
        const QJsonArray entries = object.value(QLatin1String("li")).toArray();
        for (const QJsonValue& entryValue : entries) {
            const QJsonObject entryObject = entryValue.toObject();
            DomListEntry entry;
            entry.className = entryObject.value(QLatin1String("c")).toString();
            const QJsonValue first = entryObject.value(QLatin1String("a"));
            entry.hasLink = first.isObject();
            if (entry.hasLink) entry.firstLink = LinkFromJson(first.toObject());
            div.listEntries.append(entry);
        }
        snapshot.divs.append(div);
    }
    const QJsonArray next = root.value(QLatin1String("next")).toArray();
    for (const QJsonValue& link : next) snapshot.nextLinks.append(LinkFromJson(link.toObject()));
    const QJsonArray entries = root.value(QLatin1String("e")).toArray();
    snapshot.entries.reserve(entries.size());
    for (const QJsonValue& entry : entries) snapshot.entries.append(EntryFromJson(entry.toObject()));
    return snapshot;
}

QString ClickLinkScript(const PageLinkLocation& location) {
    if (location.anchorIndex >= 0)
        return QString::fromUtf8(kClickAnchorScript)
            .arg(location.anchorIndex)
            .arg(JsStringLiteral(location.href));
    return QString::fromUtf8(kClickScript)
        .arg(location.divIndex)
        .arg(location.entryIndex)
        .arg(JsStringLiteral(location.href));
}
