#include "search/domsnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <initializer_list>
#include <optional>
#include <utility>

#include "search/jsoncursor.h"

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
  // Texts that recur on every entry of a long page (class attributes, tag
  // names, titles of links, the chains of elements around links) are sent
  // once, in a table, and stand as their number in it elsewhere: a page of
  // 20,000 entries then makes some two fifths less text to write and to
  // decode.
  var table = [];
  var numbers = new Map();
  function ref(value) {
    var k = numbers.get(value);
    if (k === undefined) { k = table.length; table.push(value); numbers.set(value, k); }
    return k;
  }
  var chains = [];
  var chainNumbers = new Map();
  // around: the elements outermost first; key: a text that names them
  // (their tags and classes, each class led by its length).
  function chain(around, key) {
    var k = chainNumbers.get(key);
    if (k === undefined) {
      k = chains.length;
      chains.push(around.map(function (x) { return { g: ref(x.g), c: ref(x.c) }; }));
      chainNumbers.set(key, k);
    }
    return k;
  }
  // The texts read in today's entries (their links, marks and dates) are
  // their text content with blanks folded: the rules fold the blanks of those
  // texts themselves, and the rendered text (innerText) costs the browser a
  // look at the layout for each of a long page's elements.
  function foldedText(el) {
    try {
      var t = el.textContent;
      return typeof t === 'string' ? t.replace(/\s+/g, ' ').trim() : '';
    } catch (e) { return ''; }
  }
  function link(a) {
    var href = '';
    try { if (a.hasAttribute('href')) href = String(a.href || ''); } catch (e) {}
    return { t: text(a), h: href, ti: ref(attr(a, 'title')), c: ref(attr(a, 'class')) };
  }
  var out = { ok: true, url: '', rl: false, divs: [], next: [], e: [], s: table, an: chains };
  try { out.url = String(document.URL || ''); } catch (e) {}
  var list = null;
  try { list = document.getElementById('searchResultsList'); } catch (e) {}
  out.rl = !!list;
  // What a DIV with this class is a block of, or null when it is none worth
  // reading. An access block's class is that word alone; today's pages have
  // many blocks whose class merely mentions it.
  function blockKind(c) {
    var lc = c.toLowerCase();
    var citation = lc.indexOf('citation') >= 0;
    var pages = lc.indexOf('pagination') >= 0;
    var access = lc.trim() === 'access';
    return citation || pages || access ? { citation: citation, pages: pages, access: access } : null;
  }
  // The DIVs are gone through one by one (each with its position among all
  // of them) only when the browser's selector matching finds one that may be
  // worth reading: a DIV whose class mentions one of the words, leaving out
  // classes with a hyphen, which cannot be the word "access" alone. Today's
  // pages have none, and some 140,000 DIVs on a page of 20,000 entries: the
  // walk over them took some 150 ms of every reading.
  var anyBlock = true;
  try {
    var maybe = document.querySelectorAll(
        'div[class*="citation" i], div[class*="pagination" i], div[class*="access" i]:not([class*="-"])');
    anyBlock = false;
    for (var b = 0; b < maybe.length && !anyBlock; ++b) anyBlock = blockKind(attr(maybe[b], 'class')) !== null;
  } catch (e) { anyBlock = true; }
  var divs = [];
  try { if (anyBlock) divs = document.getElementsByTagName('DIV'); } catch (e) {}
  for (var i = 0; i < divs.length; ++i) {
    try {
      var d = divs[i];
      var c = attr(d, 'class');
      var kind = blockKind(c);
      if (!kind) continue;
      var item = { i: i, c: ref(c), r: false };
      try { item.r = !!(list && list !== d && list.contains(d)); } catch (e) {}
      if (kind.access) {
        try { item.h = String(d.innerHTML); } catch (e) { item.h = ''; }
      }
      if (kind.citation) {
        item.a = [];
        var as = d.getElementsByTagName('A');
        for (var j = 0; j < as.length; ++j) item.a.push(link(as[j]));
      }
      if (kind.pages) {
        item.li = [];
        var lis = d.getElementsByTagName('LI');
        for (var k = 0; k < lis.length; ++k) {
          var entry = { c: ref(attr(lis[k], 'class')) };
          var first = lis[k].getElementsByTagName('A');
          if (first.length > 0) entry.a = link(first[0]);
          item.li.push(entry);
        }
      }
      out.divs.push(item);
    } catch (e) {}
  }
  // The links whose title, class, rel or aria-label mentions "next", found by
  // the browser's own selector matching rather than by reading four
  // attributes of each of the page's links (a page of 20,000 entries has some
  // 200,000), each with its position among all the document's A elements.
  var anchors = [];
  try { anchors = document.getElementsByTagName('A'); } catch (e) {}
  var nextLinks = [];
  try {
    nextLinks = document.querySelectorAll(
        'a[title*="next" i], a[class*="next" i], a[rel*="next" i], a[aria-label*="next" i]');
  } catch (e) {}
  var positions = null;
  if (nextLinks.length > 16) {
    positions = new Map();
    for (var m = 0; m < anchors.length; ++m) positions.set(anchors[m], m);
  }
  for (var q = 0; q < nextLinks.length; ++q) {
    try {
      var a = nextLinks[q];
      var at = positions ? positions.get(a) : Array.prototype.indexOf.call(anchors, a);
      if (at === undefined || at < 0) continue;  // an A of another kind (SVG)
      var next = link(a);
      next.r = attr(a, 'rel');
      next.al = attr(a, 'aria-label');
      next.i = at;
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
  // Where each entry gathers: the body entry that its list entry holds alone
  // gathers there (gatheredBy: list entry -> entry number), every other
  // entry in itself.
  var gatheredBy = new Map();
  var inHolder = new Array(entries.length);
  for (var n = 0; n < entries.length; ++n) {
    try {
      var body = entries[n];
      if (!body.classList.contains('item__body')) continue;
      var holder = body.closest('.search__item');
      if (!holder || holder === body || holder.querySelectorAll('.issue-item, .item__body').length !== 1) continue;
      gatheredBy.set(holder, n);
      inHolder[n] = true;
    } catch (e) {}
  }
  // Headings, and the elements whose class mentions a title, body or
  // author-list wrapper.
  var wrapperSelector = 'h1, h2, h3, h4, h5, h6, [class*="item__body" i], [class*="issue-item__title" i], ' +
      '[class*="hlFld-Title" i], [class*="meta__authors" i]';
  var partSelector = '[class*="access" i], [class*="epubdate" i], input';
  // Of an entry's links only those a rule may take are read, and of their
  // addresses only those that may name a PDF: no rule takes another address
  // of an entry. A link is read when it sits in a heading or in a title or
  // author-list wrapper, when its class mentions a title, or when its
  // address may name a PDF: the address mentions "pdf", or has tabs or line
  // breaks, which the address parser drops ("p<tab>df"), or the path of the
  // document's own address mentions "pdf" and a relative address takes it up.
  var basePathNamesPdf = false;
  try {
    basePathNamesPdf = String(document.baseURI || '').split(/[?#]/)[0].toLowerCase().indexOf('pdf') >= 0;
  } catch (e) {}
  function mayNamePdf(hrefAttribute) {
    if (hrefAttribute === null) return false;
    var h = hrefAttribute.toLowerCase();
    return basePathNamesPdf || h.indexOf('pdf') >= 0 || /[\t\n\r]/.test(h);
  }
  function entryLink(a, hrefAttribute, classAttribute) {
    var l = { t: foldedText(a), ti: ref(attr(a, 'title')), c: ref(classAttribute) };
    if (mayNamePdf(hrefAttribute)) {
      try { l.h = String(a.href || ''); } catch (e) { l.h = ''; }
    }
    return l;
  }
  // One walk in document order through every element that can matter to an
  // entry (entries, the list entries that may hold them, wrappers, marks,
  // dates, inputs and links), with a stack of the open entries, gathering
  // list entries and wrappers that contain the element at hand. What an
  // element gives goes to everything gathering around it; a link's wrappers
  // within one of them are the wrappers open above it.
  var seen = [];
  try {
    seen = document.querySelectorAll(
        '.issue-item, .item__body, .search__item, a, ' + wrapperSelector + ', ' + partSelector);
  } catch (e) {}
  function clip(t, most) { return t.length > most ? t.slice(0, most) : t; }
  // What an entry gathers.
  function Scope() { this.a = []; this.m = []; this.d = []; this.ip = []; }
  var scopes = new Array(entries.length);
  var found = new Array(entries.length);
  var stack = [];
  for (var s = 0; s < seen.length; ++s) {
    try {
      var el = seen[s];
      while (stack.length && !stack[stack.length - 1].el.contains(el)) stack.pop();
      var tag = String(el.tagName || '');
      var c = attr(el, 'class');
      var lc = c.toLowerCase();
      if (tag === 'A') {
        // From the innermost open element outwards, gathering the wrappers
        // passed on the way.
        var read = null;
        var around = [];
        var key = '';
        var href = null;
        try { href = el.getAttribute('href'); } catch (e) {}
        var matters = lc.indexOf('issue-item__title') >= 0 || mayNamePdf(href);
        for (var k = stack.length - 1; k >= 0; --k) {
          var open = stack[k];
          if (open.scope && matters) {
            if (!read) read = entryLink(el, href, c);
            var l = read;
            if (around.length) {
              l = { t: read.t, ti: read.ti, c: read.c };
              if ('h' in read) l.h = read.h;
              l.an = chain(around.slice().reverse(), key);
            }
            open.scope.a.push(l);
          }
          if (open.wrapper) { around.push(open.wrapper); key = open.key + key; matters = matters || open.telling; }
        }
      }
      var mark = lc.indexOf('access') >= 0 ? { c: ref(c), t: clip(foldedText(el), 100) } : null;
      var date = lc.indexOf('epubdate') >= 0 ? { g: ref(tag), c: ref(c), t: clip(foldedText(el), 200) } : null;
      var input = tag.toUpperCase() === 'INPUT'
          ? { ty: ref(attr(el, 'type')), n: ref(attr(el, 'name')), v: clip(attr(el, 'value'), 200) } : null;
      var frame = { el: el, scope: null, wrapper: null, key: '', telling: false };
      var at = order.get(el);
      var gathersFor = at !== undefined && !inHolder[at] ? at : gatheredBy.get(el);
      if (gathersFor !== undefined) frame.scope = scopes[gathersFor] = new Scope();
      var outer = -1;
      for (var k = stack.length - 1; k >= 0; --k) {
        var open = stack[k];
        if (outer < 0 && open.entry !== undefined) outer = open.entry;
        if (!open.scope) continue;
        if (mark) open.scope.m.push(mark);
        if (date) open.scope.d.push(date);
        if (input) open.scope.ip.push(input);
      }
      if (at !== undefined) {
        frame.entry = at;
        found[at] = { c: ref(c), o: outer };
      }
      // A body wrapper alone tells nothing of a link.
      frame.telling = /^H[1-6]$/i.test(tag) || lc.indexOf('issue-item__title') >= 0 ||
          lc.indexOf('hlfld-title') >= 0 || lc.indexOf('meta__authors') >= 0;
      if (frame.telling || lc.indexOf('item__body') >= 0) {
        frame.wrapper = { g: tag, c: c };
        frame.key = tag + ' ' + c.length + ':' + c + ' ';
      }
      if (frame.scope || frame.wrapper || frame.entry !== undefined) stack.push(frame);
    } catch (e) {}
  }
  for (var n = 0; n < entries.length; ++n) {
    var got = found[n];
    var scope = scopes[n];
    if (!got || !scope) { out.e.push({ c: ref(attr(entries[n], 'class')), o: -1, a: [], m: [], d: [], ip: [] }); continue; }
    out.e.push({ c: got.c, o: got.o, a: scope.a, m: scope.m, d: scope.d, ip: scope.ip });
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

// Reads the script's objects off a cursor on its answer. A text may stand as
// its number in the snapshot's table of recurring texts ("s"), and the
// elements around a link as the number of a chain in its table of chains
// ("an"); both are also read written out in place. A value of another kind
// than expected reads as empty, an element of a list that is not an object as
// an empty element; members that are not known are passed over.
class SnapshotReader {
public:
    // Reads from where the cursor stands.
    void MoveTo(const JsonCursor& at) { m_cursor = at; }

    // The tables, read before anything that refers to them.
    void ReadTexts() {
        if (!m_cursor.EnterArray()) return;
        while (m_cursor.NextElement()) m_texts.append(m_cursor.ReadString());
    }
    void ReadChains() {
        if (!m_cursor.EnterArray()) return;
        while (m_cursor.NextElement()) m_chains.append(Ancestors());
    }

    QString Text() {
        if (m_cursor.Peek() == JsonCursor::Kind::Number) return m_texts.value(m_cursor.ReadInt(-1));
        return m_cursor.ReadString();
    }

    DomLink Link() {
        DomLink link;
        ForEachMember([&](QStringView name) {
            if (name == u"t")
                link.text = Text();
            else if (name == u"h")
                link.href = Text();
            else if (name == u"ti")
                link.title = Text();
            else if (name == u"c")
                link.className = Text();
            else if (name == u"r")
                link.rel = Text();
            else if (name == u"al")
                link.ariaLabel = Text();
            else if (name == u"i")
                link.anchorIndex = m_cursor.ReadInt(-1);
            else if (name == u"an")
                link.ancestors = ChainOrAncestors();
            else
                m_cursor.Skip();
        });
        return link;
    }

    QVector<DomLink> Links() {
        QVector<DomLink> links;
        ForEachElement([&] { links.append(Link()); });
        return links;
    }

    DomEntry Entry() {
        DomEntry entry;
        ForEachMember([&](QStringView name) {
            if (name == u"c")
                entry.className = Text();
            else if (name == u"o")
                entry.outerEntry = m_cursor.ReadInt(-1);
            else if (name == u"a")
                entry.links = Links();
            else if (name == u"m")
                entry.marks = TextRecords<DomMark>({{u"c", &DomMark::className}, {u"t", &DomMark::text}});
            else if (name == u"d")
                entry.dates = TextRecords<DomText>(
                    {{u"g", &DomText::tagName}, {u"c", &DomText::className}, {u"t", &DomText::text}});
            else if (name == u"ip")
                entry.inputs = TextRecords<DomInput>(
                    {{u"ty", &DomInput::type}, {u"n", &DomInput::name}, {u"v", &DomInput::value}});
            else
                m_cursor.Skip();
        });
        return entry;
    }

    DomDiv Div() {
        DomDiv div;
        ForEachMember([&](QStringView name) {
            if (name == u"i")
                div.index = m_cursor.ReadInt(-1);
            else if (name == u"c")
                div.className = Text();
            else if (name == u"r")
                div.inResultList = m_cursor.ReadBool();
            else if (name == u"h")
                div.innerHtml = Text();
            else if (name == u"a")
                div.links = Links();
            else if (name == u"li")
                div.listEntries = ListEntries();
            else
                m_cursor.Skip();
        });
        return div;
    }

    // Calls read(name) with the cursor on each member's value of the object
    // at the cursor; read must read or skip that value.
    template <typename Read>
    void ForEachMember(Read read) {
        if (!m_cursor.EnterObject()) return;
        while (m_cursor.NextMember(m_name)) read(QStringView(m_name));
    }

    // Calls read() with the cursor on each element of the array at the cursor.
    template <typename Read>
    void ForEachElement(Read read) {
        if (!m_cursor.EnterArray()) return;
        while (m_cursor.NextElement()) read();
    }

private:
    QVector<DomListEntry> ListEntries() {
        QVector<DomListEntry> entries;
        ForEachElement([&] {
            DomListEntry entry;
            ForEachMember([&](QStringView name) {
                if (name == u"c") {
                    entry.className = Text();
                } else if (name == u"a") {
                    entry.hasLink = m_cursor.Peek() == JsonCursor::Kind::Object;
                    if (entry.hasLink)
                        entry.firstLink = Link();
                    else
                        m_cursor.Skip();
                } else {
                    m_cursor.Skip();
                }
            });
            entries.append(entry);
        });
        return entries;
    }

    // The elements around a link: the number of a chain, or the chain itself.
    QVector<DomAncestor> ChainOrAncestors() {
        if (m_cursor.Peek() == JsonCursor::Kind::Number) return m_chains.value(m_cursor.ReadInt(-1));
        return Ancestors();
    }

    QVector<DomAncestor> Ancestors() {
        return TextRecords<DomAncestor>({{u"g", &DomAncestor::tagName}, {u"c", &DomAncestor::className}});
    }

    // A list of objects whose members are all texts: each named member goes
    // to its field, others are passed over.
    template <typename Record>
    QVector<Record> TextRecords(std::initializer_list<std::pair<QStringView, QString Record::*>> fields) {
        QVector<Record> records;
        ForEachElement([&] {
            Record record;
            ForEachMember([&](QStringView name) {
                for (const auto& [field, member] : fields) {
                    if (name == field) {
                        record.*member = Text();
                        return;
                    }
                }
                m_cursor.Skip();
            });
            records.append(record);
        });
        return records;
    }

    JsonCursor m_cursor{QStringView()};
    QString m_name;  // the member name at hand, kept to spare an allocation per member
    QStringList m_texts;
    QVector<QVector<DomAncestor>> m_chains;
};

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

PageSnapshot SnapshotFromJson(const QString& json) {
    PageSnapshot snapshot;
    JsonCursor cursor(json);
    if (!cursor.EnterObject()) return snapshot;
    // The members are found first and read in the order the tables need (the
    // script writes its tables last). Of a name given twice the last counts.
    std::optional<JsonCursor> ok, url, resultList, divs, next, entries, texts, chains;
    const std::pair<QStringView, std::optional<JsonCursor>*> members[] = {
        {u"ok", &ok},     {u"url", &url},   {u"rl", &resultList}, {u"divs", &divs},
        {u"next", &next}, {u"e", &entries}, {u"s", &texts},       {u"an", &chains}};
    QString name;
    while (cursor.NextMember(name)) {
        for (const auto& [known, at] : members)
            if (name == known) *at = cursor;
        cursor.Skip();
    }
    if (!ok || !ok->ReadBool()) return snapshot;
    snapshot.hasDocument = true;
    if (url) snapshot.url = url->ReadString();
    if (resultList) snapshot.hasResultList = resultList->ReadBool();
    SnapshotReader reader;
    if (texts) {
        reader.MoveTo(*texts);
        reader.ReadTexts();
    }
    if (chains) {
        reader.MoveTo(*chains);
        reader.ReadChains();
    }
    if (divs) {
        reader.MoveTo(*divs);
        reader.ForEachElement([&] { snapshot.divs.append(reader.Div()); });
    }
    if (next) {
        reader.MoveTo(*next);
        snapshot.nextLinks = reader.Links();
    }
    if (entries) {
        reader.MoveTo(*entries);
        reader.ForEachElement([&] { snapshot.entries.append(reader.Entry()); });
    }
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
