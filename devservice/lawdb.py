"""Law articles by date: which edition applies, what it lacks, and why a text is unavailable."""

import datetime
import re

import seed

# Archive limits: before `history_from` no reliable edition exists; `no_history` acts keep
# only their current text.
HISTORY_FROM = {"КТ": "1993-01-01"}
NO_HISTORY = {"ЗЗП"}


class LawError(Exception):
    """`missing` is the as-of note keyword: not-in-force, before-history, no-history,
    unknown-law, or unavailable."""

    def __init__(self, missing, law, ref, message, reliable_from=""):
        super().__init__(message)
        self.missing = missing
        self.law = law
        self.ref = ref
        self.message = message
        self.reliable_from = reliable_from

    def note(self):
        return {"law": self.law, "ref": self.ref, "missing": self.missing,
                "reliable_from": self.reliable_from}


def today():
    return datetime.date.today().isoformat()


def display(d):
    return "%s.%s.%s г." % (d[8:10], d[5:7], d[0:4]) if len(d) == 10 else d


def resolve_law(name):
    key = (name or "").strip().strip(",;").lower()
    key = re.sub(r"\s+", " ", key)
    if key in seed.LAW_ALIASES:
        return seed.LAW_ALIASES[key]
    for short, law in seed.LAWS.items():
        if key == short.lower() or key == law["name"].lower():
            return short
    return None


def article_number(art):
    """'чл. 45, ал. 1' -> '45'; '45' -> '45'; '5а' -> '5а'."""
    m = re.search(r"\d+[^\s,;()./]*", art or "")
    return m.group(0) if m else ""


def valid_date(text):
    try:
        datetime.date.fromisoformat(text)
        return len(text) == 10
    except (TypeError, ValueError):
        return False


def article(name, art, as_of=""):
    """The article's text at as_of (today when empty), as a law-text reply object.

    Raises LawError when the law or article is unknown or has no text at that date."""
    short = resolve_law(name)
    if short is None:
        raise LawError("unknown-law", name, "чл. " + art if art else "",
                       "Законът „%s“ не е намерен." % name)
    law = seed.LAWS[short]
    full = law["name"]
    number = article_number(art)
    ref = "чл. " + number
    editions = law["articles"].get(number)
    if editions is None:
        raise LawError("not-in-force", full, ref, "%s от %s не е намерен." % (ref, full))
    date = as_of or today()
    if as_of:
        if short in NO_HISTORY:
            raise LawError("no-history", full, ref,
                           "За %s няма история на измененията." % full)
        limit = HISTORY_FROM.get(short, "")
        if limit and as_of < limit:
            raise LawError("before-history", full, ref,
                           "За %s нямаме достоверна редакция преди %s." % (full, display(limit)),
                           reliable_from=limit)
    known = [e for e in editions if e["from"] <= date]
    if not known:
        raise LawError("not-in-force", full, ref,
                       "%s от %s не съществува в редакцията към тази дата." % (ref, full))
    with_text = [e for e in known if e["text"]]
    if not with_text:
        raise LawError("unavailable", full, ref,
                       "%s от %s не е достъпен към тази дата." % (ref, full))
    shown = with_text[-1]
    stale = [e["issue"] for e in known if e["from"] > shown["from"] and not e["text"]]
    is_current = shown is editions[-1]
    at_date = as_of if as_of else ("" if is_current else shown["from"])
    return {"law": full, "short": short, "ref": ref, "text": shown["text"], "at_date": at_date,
            "issue": shown["issue"] if (as_of or not is_current) else "",
            "is_current": is_current, "stale_by": stale}


def whole_act(name, as_of=""):
    short = resolve_law(name)
    if short is None:
        raise LawError("unknown-law", name, "", "Законът „%s“ не е намерен." % name)
    law = seed.LAWS[short]
    parts = []
    stale = []
    for number in law["articles"]:
        try:
            a = article(short, number, as_of)
        except LawError:
            continue
        parts.append(a["text"])
        stale += [s for s in a["stale_by"] if s not in stale]
    if not parts:
        raise LawError("not-in-force", law["name"], "",
                       "%s не съществува към тази дата." % law["name"])
    return {"law": law["name"], "ref": "", "text": "%s\n\nОбн. %s\n\n%s" % (
        law["name"].upper(), law["first_issue"], "\n\n".join(parts)),
        "at_date": as_of, "issue": "", "is_current": not stale and not as_of, "stale_by": stale}
