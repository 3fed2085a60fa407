#!/usr/bin/python3
"""The program's citation files read back by other programs' parsers.

    readback.py CITATION-WRITER WORK-FOLDER

A table of articles (non-ASCII and Chinese names, braces and % & $ # _ in
titles, missing fields, an unfinished item without a file) is written in the
three formats by the program's own writers (CITATION-WRITER, see
citation_writer.cpp), then read back:

  RIS     by bibutils' ris2xml (MODS XML)
  BibTeX  by bibutils' bib2xml (MODS XML, with its LaTeX decoding) and by
          python3-bibtexparser (its own BibTeX grammar and name splitting;
          the field text it hands back still holds the TeX escapes, which
          are undone here by the ten rules of TeX's special characters)
  CSL     checked against the CSL data schema: every item has the required
          "id" and "type", the type is one the schema lists, and every field,
          name and date has a name and a value type the schema allows (the
          schema admits no other fields)

and every field of every article must come back equal: title, each author's
family and given names (or the name kept whole), year, month and day,
journal, volume, issue, first and last page, DOI, publisher, the article's
address and the file's path (none for the unfinished item). Two readings of
bib2xml's are taken as what they are: it sets an apostrophe as a typographic
one (’), and it keeps the comma of RIS's "Family, Given, Suffix" on the last
given name; both are undone before comparing. The writer runs twice, and both
runs must give the same bytes (stable keys).

Exits 0 when everything came back, 1 when something did not, and 77 (which
the test registration counts as skipped) when the parsers are missing on a
developer's machine; under CI (CI=true) missing parsers fail the check.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SKIPPED = 77
MODS = "{http://www.loc.gov/mods/v3}"


def item(name, title, address, authors=(), names=(), date="", ymd=(0, 0, 0), journal="", volume="",
         issue="", first="", last="", doi="", publisher="", file=""):
    return dict(name=name, title=title, address=address, authors=list(authors), names=list(names),
                date=date, ymd=ymd, journal=journal, volume=volume, issue=issue, firstPage=first,
                lastPage=last, doi=doi, publisher=publisher, file=file)


def person(family, given="", suffix=""):
    return ("person", family, given, suffix)


def whole(name):
    return ("whole", name, "", "")


def table(papers):
    return [
        item("EveryField", "Ocean acidification and coral reefs: a review",
             "https://library.test/doi/10.1002/abc_1.23?from=search&page=2%20",
             ["José Müller", "张伟", "Martin Luther King Jr."],
             [person("Müller", "José"), whole("张伟"), person("King", "Martin Luther", "Jr.")],
             "12 March 2021", (2021, 3, 12), "Journal of Ü & Co", "12", "3", "101", "120",
             "10.1002/abc_1.23", "Wiley-VCH", papers + "/Ocean acidification and coral reefs.pdf"),
        item("TeXSpecialsInTheTitle", "Costs: 50% & $5 per #1 of a_b, ~ more",
             "https://library.test/doi/10.1002/spec.1", ["Anna Smith"], [person("Smith", "Anna")],
             "2020-07-01", (2020, 7, 1), "Economics Letters", "7", "", "e1001", "",
             "10.1002/spec.1", "Elsevier", papers + "/Costs 50% & $5.pdf"),
        item("PairedBraces", "The {n}-body problem in {R} and {Julia}",
             "https://library.test/doi/10.1002/braces.2", ["Ludwig van Beethoven"],
             [person("van Beethoven", "Ludwig")], "Mar 2019", (2019, 3, 0), "Physics {Today}", "",
             "", "", "", "10.1002/braces.2", "", papers + "/The n-body problem.pdf"),
        item("LoneBraces", "A lone } brace and { another",
             "https://library.test/doi/10.1002/braces.3", ["Zoë O'Brien-Łukasiewicz"],
             [person("O'Brien-Łukasiewicz", "Zoë")], "2018", (2018, 0, 0), "", "", "", "", "",
             "10.1002/braces.3", "", papers + "/A lone brace.pdf"),
        item("ChineseArticle", "海洋酸化对珊瑚礁的影响：十年观测",
             "https://library.test/doi/10.1002/cn.4", ["张伟", "李娜", "欧阳修"],
             [whole("张伟"), whole("李娜"), whole("欧阳修")], "2020年5月8日", (2020, 5, 8), "海洋学报",
             "42", "5", "1", "12", "10.1002/cn.4", "科学出版社", papers + "/论文 集/海洋酸化.pdf"),
        item("CommaFormAndAccents", "Über die Wellen — eine Studie",
             "https://library.test/doi/10.1002/de.5", ["Müller-Lüdenscheidt, François", "Åsa Ångström"],
             [person("Müller-Lüdenscheidt", "François"), person("Ångström", "Åsa")], "5 Sept. 1999",
             (1999, 9, 5), "Annalen der Physik", "8", "11", "33", "47", "10.1002/de.5", "Wiley",
             papers + "/Über die Wellen.pdf"),
        item("PathThatNeedsEscaping", "Colons and semicolons in the path",
             "https://library.test/doi/10.1002/path.6", ["Li Wei"], [person("Wei", "Li")], "2022",
             (2022, 0, 0), "Path Studies", "1", "1", "5", "9", "10.1002/path.6", "Springer",
             papers + "/a:b;c\\d.pdf"),
        item("UnfinishedWithoutAFile", "Waiting for its turn",
             "https://library.test/doi/10.1002/wait.7", ["Bob Jones", "Carol White"],
             [person("Jones", "Bob"), person("White", "Carol")], "2017-11", (2017, 11, 0),
             "Queue Theory", "3", "2", "10", "20", "10.1002/wait.7", "Wiley"),
        item("NoMetadata", "Only a title and an address", "https://library.test/pdf/only-title.pdf"),
        item("SomeFieldsMissing", "A year and a journal, nothing else",
             "https://library.test/doi/10.1002/part.9", date="2001", ymd=(2001, 0, 0),
             journal="Sparse Journal"),
    ]


def fail(message):
    print("FAIL: " + message)


# --- reading MODS (bibutils) --------------------------------------------------------------

def text_of(element):
    return (element.text or "").strip() if element is not None else ""


def mods_date(mods):
    for path in (MODS + "originInfo/" + MODS + "dateIssued", MODS + "part/" + MODS + "date",
                 MODS + "relatedItem/" + MODS + "part/" + MODS + "date"):
        found = mods.find(path)
        if found is not None and text_of(found):
            parts = [int(p) for p in re.findall(r"\d+", text_of(found))[:3]]
            return tuple(parts + [0] * (3 - len(parts)))
    return (0, 0, 0)


def mods_names(mods, untypographic):
    names = []
    for name in mods.findall(MODS + "name"):
        parts = name.findall(MODS + "namePart")
        if name.get("type") != "personal":
            names.append(whole(" ".join(text_of(p) for p in parts)))
            continue
        given = [text_of(p) for p in parts if p.get("type") == "given"]
        if given and given[-1].endswith(","):
            given[-1] = given[-1][:-1]
        family = " ".join(text_of(p) for p in parts if p.get("type") == "family")
        suffix = " ".join(text_of(p) for p in parts if p.get("type") == "suffix")
        names.append(person(untypographic(family), untypographic(" ".join(given)), suffix))
    return names


def host_title(host):
    """The full title of the journal (an abbreviated one has a type)."""
    if host is None:
        return ""
    for info in host.findall(MODS + "titleInfo"):
        if info.get("type") is None:
            return text_of(info.find(MODS + "title"))
    return ""


def read_mods(path, untypographic=lambda s: s, file_field=lambda s: s):
    records = {}
    root = ET.parse(path).getroot()
    for mods in root.findall(MODS + "mods"):
        host = mods.find(MODS + "relatedItem[@type='host']")
        urls = mods.findall(MODS + "location/" + MODS + "url")
        address = [text_of(u) for u in urls if u.get("displayLabel") is None]
        files = [text_of(u) for u in urls if u.get("displayLabel") == "Electronic full text"]
        publisher = mods.find(".//" + MODS + "publisher")
        record = dict(
            title=untypographic(text_of(mods.find(MODS + "titleInfo/" + MODS + "title"))),
            names=mods_names(mods, untypographic),
            ymd=mods_date(mods),
            journal=untypographic(host_title(host)),
            volume=text_of(mods.find(".//" + MODS + "detail[@type='volume']/" + MODS + "number")),
            issue=text_of(mods.find(".//" + MODS + "detail[@type='issue']/" + MODS + "number")),
            # A single page is a page detail, a range an extent.
            firstPage=text_of(mods.find(".//" + MODS + "extent/" + MODS + "start"))
            or text_of(mods.find(".//" + MODS + "detail[@type='page']/" + MODS + "number")),
            lastPage=text_of(mods.find(".//" + MODS + "extent/" + MODS + "end")),
            doi=text_of(mods.find(MODS + "identifier[@type='doi']")),
            publisher=untypographic(text_of(publisher)),
            address=address[0] if address else "",
            file=file_field(files[0]) if files else "",
        )
        records[record["address"]] = record
    return records


def run_bibutils(program, source, target):
    with open(target, "wb") as out:
        result = subprocess.run([program, "-nt", source], stdout=out, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError(program + " failed: " + result.stderr.decode(errors="replace"))


# --- reading BibTeX with bibtexparser -------------------------------------------------------

TEX_MACROS = {"\\textbraceleft{}": "{", "\\textbraceright{}": "}", "\\textasciitilde{}": "~",
              "\\textasciicircum{}": "^", "\\textbackslash{}": "\\"}


def untex(text):
    """TeX's ten special characters as BibTeX text escapes them, undone."""
    out, i = [], 0
    while i < len(text):
        for macro, char in TEX_MACROS.items():
            if text.startswith(macro, i):
                out.append(char)
                i += len(macro)
                break
        else:
            if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in "#$%&_{}":
                out.append(text[i + 1])
                i += 2
            else:
                out.append(text[i])
                i += 1
    return "".join(out)


def unbrace(text):
    return text[1:-1] if text.startswith("{") and text.endswith("}") else text


def jabref_file(field):
    """The path of a JabRef/Zotero file field ":path:PDF" (backslash escapes undone)."""
    parts, current, i = [], [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            current.append(field[i + 1])
            i += 2
            continue
        if field[i] == ":":
            parts.append("".join(current))
            current = []
        else:
            current.append(field[i])
        i += 1
    parts.append("".join(current))
    return parts[1] if len(parts) == 3 and parts[2] == "PDF" else "<not a file field: %r>" % field


def split_authors(field):
    """The names of an author field: split on " and " outside braces."""
    names, depth, start, i = [], 0, 0, 0
    while i < len(field):
        c = field[i]
        depth += c == "{"
        depth -= c == "}"
        if depth == 0 and field.startswith(" and ", i):
            names.append(field[start:i])
            i += 5
            start = i
            continue
        i += 1
    names.append(field[start:])
    return [n.strip() for n in names if n.strip()]


MONTHS = ["january", "february", "march", "april", "may", "june", "july", "august", "september",
          "october", "november", "december"]


def read_bibtexparser(path):
    import bibtexparser
    from bibtexparser.bparser import BibTexParser
    from bibtexparser.customization import splitname

    with open(path, encoding="utf-8") as source:
        parser = BibTexParser(common_strings=True, ignore_nonstandard_types=False)
        database = bibtexparser.loads(source.read(), parser)
    records, keys = {}, []
    for entry in database.entries:
        keys.append(entry["ID"])
        names = []
        for written in split_authors(entry.get("author", "")):
            parts = splitname(written, strict_mode=True)
            if len(parts["last"]) == 1 and not parts["first"] and not parts["von"] and not parts["jr"] \
                    and parts["last"][0].startswith("{"):
                names.append(whole(untex(unbrace(parts["last"][0]))))
                continue
            names.append(person(untex(" ".join(parts["von"] + parts["last"])),
                                untex(" ".join(parts["first"])), untex(" ".join(parts["jr"]))))
        month = entry.get("month", "").strip().lower()
        year = int(entry["year"]) if entry.get("year") else 0
        day = int(entry["day"]) if entry.get("day") else 0
        ymd = (year, MONTHS.index(month) + 1 if month in MONTHS else 0, day)
        pages = entry.get("pages", "").split("--")
        record = dict(
            title=untex(entry.get("title", "")), names=names, ymd=ymd, journal=untex(entry.get("journal", "")),
            volume=untex(entry.get("volume", "")), issue=untex(entry.get("number", "")),
            firstPage=untex(pages[0]), lastPage=untex(pages[1]) if len(pages) > 1 else "",
            doi=entry.get("doi", ""), publisher=untex(entry.get("publisher", "")),
            address=entry.get("url", ""), file=jabref_file(entry["file"]) if "file" in entry else "",
            type=entry["ENTRYTYPE"])
        records[record["address"]] = record
    return records, keys


# --- checking CSL JSON against the schema --------------------------------------------------

CSL_TYPES = {
    "article", "article-journal", "article-magazine", "article-newspaper", "bill", "book", "broadcast",
    "chapter", "classic", "collection", "dataset", "document", "entry", "entry-dictionary",
    "entry-encyclopedia", "figure", "graphic", "hearing", "interview", "legal_case", "legislation",
    "manuscript", "map", "motion_picture", "musical_score", "pamphlet", "paper-conference", "patent",
    "performance", "periodical", "personal_communication", "post", "post-weblog", "regulation", "report",
    "review", "review-book", "software", "song", "speech", "standard", "thesis", "treaty", "webpage"}
CSL_NAME_FIELDS = {
    "author", "chair", "collection-editor", "compiler", "composer", "container-author", "contributor",
    "curator", "director", "editor", "editorial-director", "executive-producer", "interviewer",
    "illustrator", "organizer", "original-author", "performer", "producer", "recipient",
    "reviewed-author", "translator"}
CSL_DATE_FIELDS = {"accessed", "available-date", "container", "event-date", "issued", "original-date",
                   "submitted"}
CSL_STRING_FIELDS = {
    "language", "journalAbbreviation", "shortTitle", "abstract", "annote", "archive",
    "archive_collection", "archive_location", "archive-place", "authority", "call-number",
    "citation-label", "collection-title", "container-title", "container-title-short", "dimensions",
    "division", "DOI", "event", "event-place", "genre", "ISAN", "ISBN", "ISCI", "ISMN", "ISRC", "ISSN",
    "ISWC", "jurisdiction", "keyword", "medium", "note", "original-publisher",
    "original-publisher-place", "original-title", "part-title", "PMCID", "PMID", "publisher",
    "publisher-place", "references", "reviewed-title", "scale", "section", "source", "status", "title",
    "title-short", "translated-title", "translated-title-short", "URL", "version", "year-suffix"}
CSL_STRING_OR_NUMBER_FIELDS = {
    "chapter-number", "citation-number", "collection-number", "edition", "first-reference-note-number",
    "issue", "locator", "number", "number-of-pages", "number-of-volumes", "page", "page-first", "part",
    "printing", "supplement", "volume"}
CSL_NAME_PARTS = {"family": (str,), "given": (str,), "dropping-particle": (str,),
                  "non-dropping-particle": (str,), "suffix": (str,), "comma-suffix": (str, int, float, bool),
                  "static-ordering": (str, int, float, bool), "literal": (str,),
                  "parse-names": (str, int, float, bool)}
CSL_DATE_PARTS = {"date-parts", "season", "circa", "literal", "raw", "edtf"}


def is_text_or_number(value):
    return isinstance(value, str) or (isinstance(value, (int, float)) and not isinstance(value, bool))


def csl_problems(items):
    problems = []
    if not isinstance(items, list):
        return ["the file is no array"]
    for index, entry in enumerate(items):
        where = "item %d" % index
        if not isinstance(entry, dict):
            problems.append(where + " is no object")
            continue
        for required in ("type", "id"):
            if required not in entry:
                problems.append("%s lacks the required %r" % (where, required))
        if entry.get("type") not in CSL_TYPES:
            problems.append("%s has the type %r, which the schema does not list" % (where, entry.get("type")))
        if "id" in entry and not is_text_or_number(entry["id"]):
            problems.append(where + ": id is neither text nor number")
        for field, value in entry.items():
            if field in ("type", "id"):
                continue
            if field in CSL_STRING_FIELDS:
                ok = isinstance(value, str)
            elif field in CSL_STRING_OR_NUMBER_FIELDS:
                ok = is_text_or_number(value)
            elif field == "categories":
                ok = isinstance(value, list) and all(isinstance(v, str) for v in value)
            elif field == "custom":
                ok = isinstance(value, dict)
            elif field in CSL_NAME_FIELDS:
                ok = isinstance(value, list) and all(
                    isinstance(n, dict) and all(k in CSL_NAME_PARTS and isinstance(v, CSL_NAME_PARTS[k])
                                                for k, v in n.items()) for n in value)
            elif field in CSL_DATE_FIELDS:
                ok = isinstance(value, dict) and set(value) <= CSL_DATE_PARTS
                parts = value.get("date-parts") if isinstance(value, dict) else None
                if ok and parts is not None:
                    ok = (isinstance(parts, list) and 1 <= len(parts) <= 2 and all(
                        isinstance(p, list) and 1 <= len(p) <= 3 and all(is_text_or_number(x) for x in p)
                        for p in parts))
            else:
                problems.append("%s has the field %r, which the schema does not allow" % (where, field))
                continue
            if not ok:
                problems.append("%s: %r = %r is not of the schema's form" % (where, field, value))
    return problems


def read_csl(path):
    with open(path, encoding="utf-8") as source:
        items = json.load(source)
    problems = csl_problems(items)
    records = {}
    for entry in items if isinstance(items, list) else []:
        names = []
        for name in entry.get("author", []):
            names.append(whole(name["literal"]) if "literal" in name else
                         person(name.get("family", ""), name.get("given", ""), name.get("suffix", "")))
        parts = entry.get("issued", {}).get("date-parts", [[]])[0]
        pages = entry.get("page", "").split("-")
        record = dict(
            title=entry.get("title", ""), names=names, ymd=tuple(list(parts) + [0] * (3 - len(parts))),
            journal=entry.get("container-title", ""), volume=entry.get("volume", ""),
            issue=entry.get("issue", ""), firstPage=pages[0], lastPage=pages[1] if len(pages) > 1 else "",
            doi=entry.get("DOI", ""), publisher=entry.get("publisher", ""), address=entry.get("URL", ""),
            file=entry.get("custom", {}).get("file", ""))
        records[record["address"]] = record
    return records, [entry.get("id") for entry in items], problems


# --- comparing ------------------------------------------------------------------------------

FIELDS = ["title", "names", "ymd", "journal", "volume", "issue", "firstPage", "lastPage", "doi",
          "publisher", "address", "file"]


def compare(reader, records, articles):
    failures = 0
    for article in articles:
        record = records.get(article["address"])
        if record is None:
            fail("%s: %s lost the article" % (reader, article["name"]))
            failures += 1
            continue
        for field in FIELDS:
            if record[field] != article[field]:
                fail("%s: %s: %s came back as %r, not %r" % (reader, article["name"], field, record[field],
                                                             article[field]))
                failures += 1
    if len(records) != len(articles):
        fail("%s read %d records of %d" % (reader, len(records), len(articles)))
        failures += 1
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    writer, work = sys.argv[1], sys.argv[2]
    missing = [tool for tool in ("ris2xml", "bib2xml") if shutil.which(tool) is None]
    try:
        import bibtexparser  # noqa: F401
    except ImportError:
        missing.append("python3-bibtexparser")
    if missing:
        message = "the parsers to read the citations back are missing: %s " \
                  "(Debian packages bibutils and python3-bibtexparser; bash scripts/setup.sh installs them)" \
                  % ", ".join(missing)
        if os.environ.get("CI") == "true":
            fail(message)
            return 1
        print("SKIPPED: " + message)
        return SKIPPED

    shutil.rmtree(work, ignore_errors=True)
    papers = os.path.join(work, "papers")
    os.makedirs(papers)
    articles = table(papers)
    for article in articles:
        article["names"] = [tuple(n) for n in article["names"]]
    with open(os.path.join(work, "items.json"), "w", encoding="utf-8") as out:
        json.dump(articles, out, ensure_ascii=False)

    runs = []
    for run in ("first", "second"):
        folder = os.path.join(work, run)
        os.makedirs(folder)
        subprocess.run([writer, os.path.join(work, "items.json"), folder], check=True)
        runs.append(folder)
    failures = 0
    for name in ("export.ris", "export.bib", "export.json"):
        with open(os.path.join(runs[0], name), "rb") as a, open(os.path.join(runs[1], name), "rb") as b:
            if a.read() != b.read():
                fail("%s differs between two runs over the same list" % name)
                failures += 1
    out = runs[0]

    def untypographic(text):
        return text.replace("\u2019", "'")

    run_bibutils("ris2xml", os.path.join(out, "export.ris"), os.path.join(out, "ris.xml"))
    failures += compare("ris2xml", read_mods(os.path.join(out, "ris.xml")), articles)
    run_bibutils("bib2xml", os.path.join(out, "export.bib"), os.path.join(out, "bib.xml"))
    # bib2xml takes the path out of the file field and leaves its escapes.
    failures += compare("bib2xml", read_mods(os.path.join(out, "bib.xml"), untypographic,
                                             lambda path: jabref_file(":" + path + ":PDF")), articles)

    records, keys = read_bibtexparser(os.path.join(out, "export.bib"))
    failures += compare("bibtexparser", records, articles)
    if len(set(keys)) != len(keys):
        fail("BibTeX keys repeat: %s" % keys)
        failures += 1
    for article in articles:
        record = records.get(article["address"])
        expected = "article" if article["journal"] else "misc"
        if record is not None and record["type"] != expected:
            fail("bibtexparser: %s is a %s, not a %s" % (article["name"], record["type"], expected))
            failures += 1

    records, ids, problems = read_csl(os.path.join(out, "export.json"))
    for problem in problems:
        fail("CSL JSON: " + problem)
    failures += len(problems)
    failures += compare("CSL JSON", records, articles)
    if len(set(ids)) != len(ids):
        fail("CSL ids repeat: %s" % ids)
        failures += 1

    print("keys: " + ", ".join(keys))
    if failures:
        print("%d differences in what came back" % failures)
        return 1
    print("every field of %d articles came back from ris2xml, bib2xml, bibtexparser and CSL JSON"
          % len(articles))
    return 0


if __name__ == "__main__":
    sys.exit(main())
