// The in-file directives (lint_directives.h): read from the comment
// lines, checked, and applied to the findings.
#include "lint_directives.h"

#include <algorithm>

#include <fmt/format.h>

#include "lint_checks.h"
#include "text_out.h"
#include "messages.h"

namespace {

// Turns comment lines of the form "; qtrc: disable=..." into Directive records and later drops the
// findings they cover. ReadDirectives walks the raw bytes line by line, using the statement spans
// to tell a real comment from a line inside a statement, and reports what it cannot follow as
// BadDirective findings. ApplyDirectives then removes matching findings from the list it is given,
// so it has to run after the checks whose findings it should silence. Both must get the same
// statement spans, ordered by where they begin.
bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankByte(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlankByte(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The word all is kept as written in a directive's list and matches here, so it covers checks
// added later as well.
bool Names(const std::vector<std::string>& checks, const std::string& check) {
    return std::any_of(checks.begin(), checks.end(), [&](const std::string& c) { return c == "all" || c == check; });
}

}  // namespace

std::vector<Directive> ReadDirectives(const Bytes& bytes, const std::vector<StatementSpan>& statements,
                                      std::vector<Diagnostic>* findings) {
    std::vector<Directive> directives;
    // The reader steps over a byte order mark at the very start: the first
    // line's directive stands after it.
    size_t at = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    while (at < bytes.size()) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        const auto lineStart = static_cast<uint32_t>(at);
        // A carriage return and line feed pair counts as one line end; either byte alone counts
        // too. On a last line without a line end this steps one past the size, which ends the
        // loop.
        at = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        std::string text = Trimmed(line);
        if (text.empty() || text[0] != ';') continue;
        text = Trimmed(text.substr(1));
        if (text.compare(0, 5, "qtrc:") != 0) continue;
        const uint32_t directiveAt = lineStart + static_cast<uint32_t>(line.find(';'));
        const uint32_t directiveLength = static_cast<uint32_t>(line.size()) - (directiveAt - lineStart);
        auto bad = [&](std::string message) {
            findings->push_back(Finding(Check::BadDirective, directiveAt, std::move(message), directiveLength));
        };
        auto inside = std::find_if(statements.begin(), statements.end(), [&](const StatementSpan& s) {
            // True when a statement began on an earlier line and still runs at this line's start,
            // as a quoted text over several lines does. Such a line is part of a value even if it
            // begins with a semicolon.
            return s.begin < lineStart && lineStart <= s.end;
        });
        if (inside != statements.end()) {
            bad(_("this line is read as part of the statement above it, not as a comment: the directive is not "
                "followed"));
            continue;
        }
        text = Trimmed(text.substr(5));
        size_t equals = text.find('=');
        std::string verb = Trimmed(text.substr(0, equals));
        if (equals == std::string::npos || (verb != "disable" && verb != "disable-file")) {
            bad(Localized("'{}' is no directive: write '; qtrc: disable=CHECK[,CHECK...]' for the next statement "
                            "or '; qtrc: disable-file=CHECK[,CHECK...]' for the whole file",
                            ShownName(verb.empty() ? text : verb)));
            continue;
        }
        Directive directive{lineStart, verb == "disable-file", {}};
        const bool statementFollows = std::any_of(statements.begin(), statements.end(),
                                                  [&](const StatementSpan& s) { return s.begin > lineStart; });
        if (!directive.wholeFile && !statementFollows) {
            bad(_("no statement follows this line: the directive silences nothing; '; qtrc: disable-file=' is for "
                "the whole file"));
            continue;
        }
        // The added comma lets the loop find the last name like the others: "zero-byte,lines"
        // becomes "zero-byte,lines,". An empty list becomes a single comma and is reported as one
        // empty name.
        std::string list = text.substr(equals + 1) + ",";
        for (size_t from = 0, comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
            std::string name = Trimmed(list.substr(from, comma - from));
            if (name == "all" || FindCheck(name) != nullptr) {
                directive.checks.push_back(name);
                continue;
            }
            const CheckInfo* nearest = name.empty() ? nullptr : NearestCheck(name);
            bad(name.empty() ? std::string(_("an empty check name in the directive"))
                             : Localized("'{}' is no check{}: it is not disabled", ShownName(name),
                                           nearest ? Localized("; did you mean '{}'?", nearest->name) : ""));
        }
        // Kept even if some names were refused: the good ones still apply, and a directive left
        // with no names matches nothing.
        directives.push_back(std::move(directive));
    }
    return directives;
}

void ApplyDirectives(const std::vector<Directive>& directives, const std::vector<StatementSpan>& statements,
                     std::vector<Diagnostic>* findings) {
    auto silenced = [&](const Diagnostic& d) {
        for (const Directive& directive : directives) {
            if (!Names(directive.checks, InfoOf(d.check).name)) continue;
            if (directive.wholeFile) return true;
            // Takes the first statement that begins after the directive's line, which is the
            // nearest one only because the spans are in file order. Several directive lines above
            // one statement therefore all reach it.
            auto next = std::find_if(statements.begin(), statements.end(),
                                     [&](const StatementSpan& s) { return s.begin > directive.offset; });
            // Both ends of the span count, so a finding on a later line of the same statement is
            // silenced too, while one in the statement after it stays.
            if (next != statements.end() && next->begin <= d.offset && d.offset <= next->end) return true;
        }
        return false;
    };
    findings->erase(std::remove_if(findings->begin(), findings->end(), silenced), findings->end());
}
