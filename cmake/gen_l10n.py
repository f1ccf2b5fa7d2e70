#!/usr/bin/env python3
"""Generates the text catalogue classes from the per-language TOML files.

Each language file has two tables:

  [texts]       key = "text"; arguments are written {name} (a text) or
                {name:int} (a 64-bit integer, written in decimal); "{{" and
                "}}" stand for literal braces.
  [texts.AREA]  more texts of [texts], one sub-table per area of the
                program, so an area's texts can sit after [countries]; the
                area name is not part of the key.
  [countries]   CODE = "name", one row per code of the country-code list.

The build fails (exit code 1, one line per problem on stderr) when a key,
an argument or a country is missing or extra in either language.
"""

import argparse
import re
import sys
import tomllib

KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
ARG_RE = re.compile(r"^([a-z][A-Za-z0-9]*)(?::([a-z]+))?$")
CODE_RE = re.compile(r"^[A-Z]{2}$")

ARG_TYPES = {
    "text": "const QString&",
    "int": "qint64",
}

# Names the catalogue uses itself, plus C++ keywords a key must not shadow.
RESERVED = {
    "countryName", "localeName", "of", "delegate", "supportedLocales",
    "kCountries", "en", "foreach", "forever",
    "alignas", "alignof", "and", "asm", "auto", "bitand", "bitor", "bool",
    "break", "case", "catch", "char", "class", "compl", "concept", "const",
    "consteval", "constexpr", "constinit", "continue", "co_await", "co_return",
    "co_yield", "decltype", "default", "delete", "do", "double", "else",
    "enum", "explicit", "export", "extern", "false", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "nullptr", "operator", "or", "private", "protected",
    "public", "register", "requires", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try",
    "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "while", "xor", "emit", "signals", "slots",
}


class Problems:
    def __init__(self):
        self.lines = []

    def add(self, text):
        self.lines.append(text)


def parse_text(text, where, problems):
    """Splits a text into literal pieces and arguments.

    Returns a list of ("lit", str) and ("arg", name, type) items.
    """
    items = []
    lit = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "{":
            if i + 1 < n and text[i + 1] == "{":
                lit.append("{")
                i += 2
                continue
            end = text.find("}", i + 1)
            if end < 0:
                problems.add(f"{where}: unclosed '{{'")
                return None
            body = text[i + 1:end]
            if "{" in body:
                problems.add(f"{where}: unclosed '{{'")
                return None
            m = ARG_RE.match(body)
            if not m:
                problems.add(f"{where}: bad argument '{{{body}}}'")
                return None
            name, kind = m.group(1), m.group(2) or "text"
            if kind not in ARG_TYPES:
                problems.add(f"{where}: unknown argument type '{kind}'")
                return None
            if lit:
                items.append(("lit", "".join(lit)))
                lit = []
            items.append(("arg", name, kind))
            i = end + 1
        elif c == "}":
            if i + 1 < n and text[i + 1] == "}":
                lit.append("}")
                i += 2
                continue
            problems.add(f"{where}: unmatched '}}'")
            return None
        else:
            lit.append(c)
            i += 1
    if lit:
        items.append(("lit", "".join(lit)))
    return items


def args_of(items):
    """Arguments in order of first use: [(name, type)]."""
    seen = {}
    for item in items:
        if item[0] == "arg" and item[1] not in seen:
            seen[item[1]] = item[2]
    return list(seen.items())


def load_language(path, problems):
    try:
        with open(path, "rb") as f:
            data = tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError) as e:
        problems.add(f"{path}: {e}")
        return None
    for name in data:
        if name not in ("texts", "countries"):
            problems.add(f"{path}: unknown table [{name}]")
    texts = data.get("texts", {})
    countries = data.get("countries", {})
    if not isinstance(texts, dict) or not isinstance(countries, dict):
        problems.add(f"{path}: [texts] and [countries] must be tables")
        return None
    flat = {}
    for key, value in texts.items():
        if isinstance(value, dict):
            for sub, text in value.items():
                if sub in texts or sub in flat:
                    problems.add(f"{path}: text '{sub}' is given twice")
                flat[sub] = text
        else:
            if key in flat:
                problems.add(f"{path}: text '{key}' is given twice")
            flat[key] = value
    parsed = {}
    for key, value in flat.items():
        where = f"{path}: text '{key}'"
        if not isinstance(value, str):
            problems.add(f"{where}: value must be a string")
            parsed[key] = None
            continue
        if not KEY_RE.match(key) or key in RESERVED:
            problems.add(f"{where}: key must be a lowerCamelCase identifier "
                         "and not a reserved name")
            continue
        items = parse_text(value, where, problems)
        # A text that does not parse is reported once, not also as missing.
        parsed[key] = items
        if items is not None:
            kinds = {}
            for item in items:
                if item[0] == "arg":
                    if kinds.setdefault(item[1], item[2]) != item[2]:
                        problems.add(f"{where}: argument '{item[1]}' used "
                                     "with two types")
    for code, value in countries.items():
        if not isinstance(value, str) or not value:
            problems.add(f"{path}: country '{code}': name must be a "
                         "non-empty string")
    return {"texts": parsed, "countries": countries}


def load_codes(path, problems):
    try:
        with open(path, encoding="utf-8") as f:
            words = [w for line in f
                     for w in line.split("#", 1)[0].split()]
    except OSError as e:
        problems.add(f"{path}: {e}")
        return None
    for w in words:
        if not CODE_RE.match(w):
            problems.add(f"{path}: '{w}' is not an upper-case two-letter code")
    if words != sorted(words) or len(set(words)) != len(words):
        problems.add(f"{path}: codes must be unique and in alphabetical order")
    return words


def check(langs, names, codes, problems):
    en, zh = langs
    en_name, zh_name = names
    for key in en["texts"]:
        if key not in zh["texts"]:
            problems.add(f"text '{key}' is missing in {zh_name}")
    for key in zh["texts"]:
        if key not in en["texts"]:
            problems.add(f"text '{key}' is missing in {en_name}")
    for key, items in en["texts"].items():
        other = zh["texts"].get(key)
        if items is None or other is None:
            continue
        a = dict(args_of(items))
        b = dict(args_of(other))
        for name in a:
            if name not in b:
                problems.add(f"text '{key}': argument '{name}' is missing "
                             f"in {zh_name}")
            elif a[name] != b[name]:
                problems.add(f"text '{key}': argument '{name}' is "
                             f"'{a[name]}' in {en_name} but '{b[name]}' "
                             f"in {zh_name}")
        for name in b:
            if name not in a:
                problems.add(f"text '{key}': argument '{name}' is missing "
                             f"in {en_name}")
    wanted = set(codes)
    for lang, name in zip(langs, names):
        have = lang["countries"]
        for code in codes:
            if code not in have:
                problems.add(f"country '{code}' is missing in {name}")
        for code in have:
            if code not in wanted:
                problems.add(f"country '{code}' in {name} is not in the "
                             "country-code list")


def cxx_string(s):
    """A u"" literal body; non-ASCII as universal character names."""
    out = []
    for ch in s:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        elif o < 0x20 or o == 0x7F:
            out.append(f"\\{o:03o}")
        elif o <= 0xFFFF:
            out.append(f"\\u{o:04x}")
        else:
            out.append(f"\\U{o:08x}")
    return "".join(out)


def lit_expr(s):
    return f'QStringLiteral(u"{cxx_string(s)}")'


def signature(args):
    return ", ".join(f"{ARG_TYPES[t]} {n}" for n, t in args)


# Arguments that carry a gateway's names into a sentence: shown with their
# bidirectional controls neutralised, whoever made the sentence.
NEUTRALISED_ARGS = {"symbol"}


def body(items):
    parts = []
    for item in items:
        if item[0] == "lit":
            parts.append(lit_expr(item[1]))
        elif item[2] == "int":
            parts.append(f"QString::number({item[1]})")
        elif item[1] in NEUTRALISED_ARGS:
            parts.append(f"neutralisedBidi({item[1]})")
        else:
            parts.append(item[1])
    if not parts:
        return "QString()"
    if len(parts) == 1 and items[0][0] == "arg" and items[0][2] == "text":
        return f"QString({parts[0]})"
    return " + ".join(parts) if len(parts) > 1 else parts[0]


def doc(items):
    s = "".join(i[1] if i[0] == "lit" else "{" + i[1] + "}" for i in items)
    return s.replace("\\", "/").replace("\n", " ").replace("\r", " ")


def generate_header(en, keys):
    out = []
    w = out.append
    w("// Generated from the language files under app/l10n/. Do not edit.")
    w("#pragma once")
    w("")
    w("#include <QString>")
    w("")
    w("#include <utility>")
    w("")
    w("class QWidget;")
    w("")
    w("namespace qk {")
    w("")
    w("// The text catalogue of a screen: one accessor per text. The")
    w("// Traditional Chinese forms come only from AppLocalizationsZhHant.")
    w("class AppLocalizations {")
    w(" public:")
    w("  virtual ~AppLocalizations() = default;")
    w("  AppLocalizations(const AppLocalizations&) = delete;")
    w("  AppLocalizations& operator=(const AppLocalizations&) = delete;")
    w("")
    w("  // \"en\", \"zh\" or \"zh_Hant\".")
    w("  const QString& localeName() const { return _localeName; }")
    w("")
    w("  // The catalogue of the nearest LocalizationScope at or above the")
    w("  // widget; nullptr when there is none.")
    w("  static const AppLocalizations* of(const QWidget* widget);")
    w("")
    for key in keys:
        items = en["texts"][key]
        w(f"  // {doc(items)}")
        w(f"  virtual QString {key}({signature(args_of(items))}) const = 0;")
    w("")
    w("  // The name of an ISO 3166-1 alpha-2 code; the code itself when unknown.")
    w("  virtual QString countryName(const QString& code) const = 0;")
    w("")
    w(" protected:")
    w("  explicit AppLocalizations(QString localeName)")
    w("      : _localeName(std::move(localeName)) {}")
    w("")
    w(" private:")
    w("  QString _localeName;")
    w("};")
    w("")
    for cls, base, name, final in (
            ("AppLocalizationsEn", "AppLocalizations", "en", " final"),
            ("AppLocalizationsZh", "AppLocalizations", "zh", ""),
            ("AppLocalizationsZhHant", "AppLocalizationsZh", "zh_Hant",
             " final")):
        w(f"class {cls}{final} : public {base} {{")
        w(" public:")
        w(f"  {cls}() : {base}(QStringLiteral(\"{name}\")) {{}}")
        w(f"  explicit {cls}(QString localeName) : {base}(std::move(localeName)) {{}}")
        w("")
        for key in keys:
            items = en["texts"][key]
            w(f"  QString {key}({signature(args_of(items))}) const override;")
        w("  QString countryName(const QString& code) const override;")
        w("};")
        w("")
    w("}  // namespace qk")
    w("")
    return "\n".join(out)


def generate_source(en, zh, keys, codes):
    out = []
    w = out.append
    w("// Generated from the language files under app/l10n/. Do not edit.")
    w('#include "l10n/app_localizations.h"')
    w("")
    w('#include "core/outside_text.h"')
    w('#include "l10n/country_table.h"')
    w("")
    w("namespace qk {")
    w("namespace {")
    w("")
    for lang, ns in ((en, "en"), (zh, "zh_hant")):
        w(f"namespace {ns} {{")
        for key in keys:
            items = lang["texts"][key]
            # Arguments follow the English order so both share one signature.
            args = args_of(en["texts"][key])
            used = {n for n, _ in args_of(items)}
            params = ", ".join(
                f"{ARG_TYPES[t]} {n}" if n in used else f"{ARG_TYPES[t]}"
                for n, t in args)
            w(f"QString {key}({params}) {{ return {body(items)}; }}")
        w("")
        w("constexpr CountryRow kCountries[] = {")
        for code in codes:
            w(f'    {{u"{code}", u"{cxx_string(lang["countries"][code])}"}},')
        w("};")
        w(f"}}  // namespace {ns}")
        w("")
    w("}  // namespace")
    w("")
    for cls, ns in (("AppLocalizationsEn", "en"), ("AppLocalizationsZh", "en"),
                    ("AppLocalizationsZhHant", "zh_hant")):
        for key in keys:
            args = args_of(en["texts"][key])
            names = ", ".join(n for n, _ in args)
            w(f"QString {cls}::{key}({signature(args)}) const {{ "
              f"return {ns}::{key}({names}); }}")
        w(f"QString {cls}::countryName(const QString& code) const {{")
        w(f"  return lookupCountryName({ns}::kCountries, code);")
        w("}")
        w("")
    w("}  // namespace qk")
    w("")
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--en", required=True, help="English language file")
    p.add_argument("--zh-hant", required=True,
                   help="Traditional Chinese language file")
    p.add_argument("--country-codes", required=True,
                   help="file listing the country codes in order")
    p.add_argument("--header", help="generated header to write")
    p.add_argument("--source", help="generated source to write")
    a = p.parse_args(argv)

    problems = Problems()
    en = load_language(a.en, problems)
    zh = load_language(a.zh_hant, problems)
    codes = load_codes(a.country_codes, problems)
    if en is not None and zh is not None and codes is not None:
        check((en, zh), ("English (" + a.en + ")",
                         "Traditional Chinese (" + a.zh_hant + ")"),
              codes, problems)
    if problems.lines:
        for line in problems.lines:
            print("l10n: ERROR: " + line, file=sys.stderr)
        return 1

    keys = list(en["texts"])
    if a.header:
        write_if_changed(a.header, generate_header(en, keys))
    if a.source:
        write_if_changed(a.source, generate_source(en, zh, keys, codes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
